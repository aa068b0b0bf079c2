// The web view and its context: the `app` scheme serving the page table with its policy,
// the `asset` scheme for local files, navigation and new-window refusal, a right-click menu
// of editing items only, settings, and
// (only when asked for) automation by WebDriver, with a document-start probe script that
// records policy violations and root attribute changes in `window.__automation`.
//
// Main thread only. The view is created with one reference held by this object.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/page_table.h"

namespace quillet::shell {

inline constexpr std::string_view kAppOrigin = "app://localhost";

// True for URIs on the app origin ("app://localhost/...").
bool is_app_uri(std::string_view uri);

// Whether the main frame may go to `target`. Before the page has loaded (`loaded` empty)
// only `entry` may load; afterwards only the loaded document itself: another fragment of it
// or a reload. Everything else would replace the interface.
bool may_navigate(std::string_view loaded, std::string_view entry, std::string_view target);

struct WebPageConfig {
    const PageTable* pages = nullptr;
    std::string csp;  // base policy; the script hashes are added here
    bool automation = false;
    std::string product_name;
    std::string version;
};

class WebPage {
  public:
    explicit WebPage(WebPageConfig config);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    WebKitWebView* view() const { return m_view; }
    WebKitUserContentManager* content_manager() const { return m_content; }
    // Starts loading the entry file.
    void load();
    // True while the view shows a document of the app origin.
    bool shows_app() const;

  private:
    static void on_app_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult*, gpointer);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

    WebPageConfig m_config;
    std::string m_policy;  // m_config.csp with the script hashes
    WebKitWebContext* m_context = nullptr;
    WebKitUserContentManager* m_content = nullptr;
    WebKitWebView* m_view = nullptr;
    std::string m_entry;   // the entry file's URI
    std::string m_loaded;  // the URI of the committed document; empty before
};

}  // namespace quillet::shell
