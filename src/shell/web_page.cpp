/*
 * Hosts one WebKitGTK view whose document and files come from two custom URI schemes answered
 * inside the process. The constructor builds the policy, context, settings and view, and connects
 * the signals with this object as user data. load() then requests the entry URI, which must pass
 * on_decide_policy, is answered by on_app_request, and is stored in m_loaded once committed. From
 * then on may_navigate compares targets with that stored document instead of the entry. Both
 * scheme handlers end in finish(), which takes over the stream and the headers.
 */
#include "shell/web_page.h"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <memory>

#include "common/log.h"
#include "shell/asset_file.h"
#include "shell/context_menu.h"
#include "shell/page_server.h"

namespace quillet::shell {

namespace {

constexpr const char* kLogTarget = "quillet::shell::web_page";

// Consumes the caller's reference to `stream` and takes ownership of `headers`, so callers must
// touch neither afterwards. Null `headers` means a fresh set is made here.
void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type,
            GInputStream* stream, gint64 length, SoupMessageHeaders* headers) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // The content type alone does not reach the page's view of the headers.
    if (!headers) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Replacing instead of appending keeps a single Content-Type even if the caller's headers
    // already had one.
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // WebKit holds its own references to the response and, through it, the stream, so ours can go
    // even though the body may not have been read yet.
    g_object_unref(response);
    g_object_unref(stream);
}

// WebKit may read the body after this call has returned, so the text moves to a heap string that
// is deleted when the last reference to its GBytes goes.
void finish_bytes(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                  std::string body, SoupMessageHeaders* headers) {
    auto* owned = new std::string(std::move(body));
    // The pointer is taken after the move: a short string keeps its characters inside the object,
    // so an address taken from `body` would not survive.
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        owned);
    auto length = static_cast<gint64>(g_bytes_get_size(bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream has its own reference to the bytes, which keeps the body alive.
    g_bytes_unref(bytes);
    finish(request, status, content_type, stream, length, headers);
}

SoupMessageHeaders* new_headers() {
    return soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
}

// The result is a view into `uri` and must not outlive it. Without a '#', find() gives npos and
// the whole text is returned.
std::string_view without_fragment(std::string_view uri) {
    return uri.substr(0, uri.find('#'));
}

}  // namespace

bool may_navigate(std::string_view loaded, std::string_view entry, std::string_view target) {
    if (loaded.empty()) return target == entry;
    return without_fragment(target) == without_fragment(loaded);
}

bool is_app_uri(std::string_view uri) {
    if (uri.substr(0, kAppOrigin.size()) != kAppOrigin) return false;
    // The size test comes first because string_view indexing is unchecked and a bare origin has no
    // character after it.
    return uri.size() == kAppOrigin.size() || uri[kAppOrigin.size()] == '/' ||
           uri[kAppOrigin.size()] == '?' || uri[kAppOrigin.size()] == '#';
}

namespace {

// Under automation only: what end-to-end tests cannot see from outside once the page has
// run, recorded from before its first script: policy violations, and every change of the
// root element's attributes (the pre-paint theme script sets one).
void add_automation_probe(WebKitUserContentManager* content) {
    // Defined without `writable`, the property cannot be reassigned by the page, though its arrays
    // still grow. Observer callbacks run in batches and read the attribute's value at that time,
    // so two quick changes to one attribute record the later value twice.
    static const char* const kProbe = R"js((function () {
  var probe = { cspViolations: [], rootAttributes: [] };
  Object.defineProperty(window, "__automation", { value: probe });
  document.addEventListener("securitypolicyviolation", function (e) {
    probe.cspViolations.push({ directive: e.violatedDirective, blocked: e.blockedURI,
                               source: e.sourceFile, line: e.lineNumber });
  });
  new MutationObserver(function (records) {
    records.forEach(function (r) {
      probe.rootAttributes.push([r.attributeName, document.documentElement.getAttribute(r.attributeName)]);
    });
  }).observe(document.documentElement, { attributes: true });
})();)js";
    // The two null lists put no URI filter on the script. The content manager keeps its own
    // reference after the add, hence the unref below.
    WebKitUserScript* script =
        webkit_user_script_new(kProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace

// Callbacks receive `this` as a raw pointer, so the object must stay at one address; the deleted
// copy operations help to keep it there.
WebPage::WebPage(WebPageConfig config) : m_config(std::move(config)) {
    // `pages` must not be null, and the table must outlive this object because each app request
    // reads it again. The policy is computed once, so it reflects the table as it is now.
    m_policy = build_csp(m_config.csp, *m_config.pages);

    m_context = webkit_web_context_new();
    // One local page and no navigation: no back/forward cache, no dead resources kept.
    webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
    // Secure schemes are not treated as mixed content. CORS support lets the app page request
    // assets across origins, which works together with the Access-Control-Allow-Origin header sent
    // by on_asset_request.
    for (const char* scheme : {"app", "asset"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    // Without a destroy callback the context does not own `this`. Both schemes are registered
    // before the view exists, so the first load finds its handler.
    webkit_web_context_register_uri_scheme(m_context, "app", on_app_request, this, nullptr);
    webkit_web_context_register_uri_scheme(m_context, "asset", on_asset_request, this, nullptr);
    if (m_config.automation) {
        webkit_web_context_set_automation_allowed(m_context, TRUE);
        g_signal_connect(m_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // The page draws text, SVG and CSS only: layer compositing would keep GL buffers for
    // every layer of the window without changing what is shown.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);

    m_content = webkit_user_content_manager_new();
    if (m_config.automation) add_automation_probe(m_content);
    // The context, content manager and automation flag can be set only during construction, hence
    // g_object_new with properties instead of setters afterwards.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context,
                                          "settings", settings, "user-content-manager", m_content,
                                          "is-controlled-by-automation",
                                          m_config.automation ? TRUE : FALSE, nullptr));
    // A new widget has a floating reference, which the first container would take over. Sinking it
    // gives this object a real reference that the destructor releases.
    g_object_ref_sink(m_view);
    g_object_unref(settings);
    m_entry = std::string(kAppOrigin) + std::string(kEntryPath);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
}

WebPage::~WebPage() {
    // Disconnect first: ending the web process or dropping the view could otherwise emit signals
    // into an object that is being destroyed.
    g_signal_handlers_disconnect_by_data(m_view, this);
    // The web process ends with the program, even while its page is busy.
    webkit_web_view_terminate_web_process(m_view);
    // Mirrors the constructor, which connects a context signal only under automation.
    if (m_config.automation) g_signal_handlers_disconnect_by_data(m_context, this);
    g_object_unref(m_view);
    g_object_unref(m_content);
    g_object_unref(m_context);
}

void WebPage::load() {
    webkit_web_view_load_uri(m_view, m_entry.c_str());
}

bool WebPage::shows_app() const {
    // The URI is null until the view has been given something to load, which counts as not showing
    // the app.
    const char* uri = webkit_web_view_get_uri(m_view);
    return uri && is_app_uri(uri);
}

// Answers 404 outside the app origin, 400 when the path cannot be decoded, and otherwise whatever
// status serve_page chose.
void WebPage::on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<WebPage*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_app_uri(uri)) {
        finish_bytes(request, 404, "text/plain", "not found", nullptr);
        return;
    }
    std::string_view rest(uri);
    rest.remove_prefix(kAppOrigin.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    if (!percent_decode(rest, path)) {
        finish_bytes(request, 400, "text/plain", "bad request", nullptr);
        return;
    }
    PageResponse page = serve_page(*self->m_config.pages, path, self->m_policy, fresh_nonce());
    SoupMessageHeaders* headers = nullptr;
    // A page without a policy leaves `headers` null, and finish() makes them. A policy goes out
    // with no-store because the response was built with this request's nonce, which a cached copy
    // would repeat.
    if (!page.csp.empty()) {
        headers = new_headers();
        soup_message_headers_append(headers, "Content-Security-Policy", page.csp.c_str());
        soup_message_headers_append(headers, "Cache-Control", "no-store");
    }
    // Log before the next line moves the body away; for a failed request the body holds the text
    // worth logging.
    if (page.status != 200) QLOG_WARN(kLogTarget, "page file {}: {}", path, page.body);
    finish_bytes(request, page.status, page.content_type, std::move(page.body), headers);
}

// Needs no user data: the URI alone decides the answer. A URI that yields no path gets 400, a file
// that cannot be opened gets the error's own status, and the rest are streamed from disk.
void WebPage::on_asset_request(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto path = asset_path_from_uri(uri ? uri : "");
    if (!path) {
        QLOG_DEBUG(kLogTarget, "asset request refused: {}", uri ? uri : "");
        finish_bytes(request, 400, "text/plain", "bad request", nullptr);
        return;
    }
    auto file = open_asset(*path);
    QLOG_DEBUG(kLogTarget, "asset {}: {}", *path, file.ok() ? 200 : file.error());
    // Made before the error check so that failures carry the origin header too; without it a
    // cross-origin fetch would report a CORS error instead of the status.
    SoupMessageHeaders* headers = new_headers();
    std::string origin(kAppOrigin);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
    if (!file.ok()) {
        int status = file.error();
        finish_bytes(request, status, "text/plain", status == 403 ? "forbidden" : "not found",
                     headers);
        return;
    }
    // TRUE hands the descriptor to the stream, which closes it, so it must not be closed here as
    // well.
    GInputStream* stream = g_unix_input_stream_new(file->fd, TRUE);
    finish(request, 200, file->content_type, stream, static_cast<gint64>(file->size), headers);
}

// TRUE tells WebKit the decision has been made here; FALSE leaves it to the default handling.
gboolean WebPage::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebPage*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(nav);
            WebKitURIRequest* req = webkit_navigation_action_get_request(action);
            const char* uri = webkit_uri_request_get_uri(req);
            if (uri && may_navigate(self->m_loaded, self->m_entry, uri)) {
                webkit_policy_decision_use(decision);
            } else {
                QLOG_DEBUG(kLogTarget, "navigation refused: {}", uri ? uri : "");
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // Links and scripts that ask for a new window are refused whatever their target,
            // without consulting may_navigate.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* resp = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_mime_type_supported(resp)) {
                webkit_policy_decision_ignore(decision);  // no downloads
                return TRUE;
            }
            return FALSE;
        }
    }
    return FALSE;
}

void WebPage::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // At commit the view's URI is final, with redirects already followed.
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(view);
        QLOG_DEBUG(kLogTarget, "page load committed: {}", uri ? uri : "");
        auto* self = static_cast<WebPage*>(data);
        // The first commit alone is stored. A reload commits again but leaves the value as it is,
        // so the document that may_navigate compares with stays the same.
        if (self->m_loaded.empty() && uri) self->m_loaded = uri;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        QLOG_DEBUG(kLogTarget, "page load finished: {}", webkit_web_view_get_uri(view));
    }
}

gboolean WebPage::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) {
    // TRUE suppresses the menu, and FALSE lets WebKit show it with the items that are left.
    return keep_editing_items(menu) ? TRUE : FALSE;
}

void WebPage::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    auto* self = static_cast<WebPage*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->m_config.product_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    // Parts that do not parse keep their zero: "1.2" gives 1, 2, 0, and "1.2.3-rc" gives 1, 2, 3.
    std::sscanf(self->m_config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, static_cast<guint64>(major),
                                        static_cast<guint64>(minor), static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session asks for its view through this signal, so the driver gets the program's own
    // view.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

// Lends the existing view without adding a reference; a repeated request gets the same one.
WebKitWebView* WebPage::on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<WebPage*>(data)->m_view;
}

}  // namespace quillet::shell
