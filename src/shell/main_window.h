// The main window: a GtkWindow holding a vertical box with the menu bar (when one is set)
// above the web view. Implements the Window interface for commands.
//
// Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/app_builder.h"
#include "shell/app_handle.h"

namespace quillet::shell {

class MainWindow final : public Window {
  public:
    // The window takes its own reference to the view. `on_destroy` runs when the window
    // is destroyed (closed by the user or by automation).
    MainWindow(const WindowConfig& config, WebKitWebView* view, std::function<void()> on_destroy);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    GtkWindow* gtk_window() const { return GTK_WINDOW(m_window); }
    void show();
    // Destroys the GTK window now (idempotent).
    void destroy();
    // While set, a close asked for by the user (the window manager's close) calls `handler`
    // instead of closing; the handler closes the window with destroy() when it is ready.
    void set_close_request(std::function<void()> handler) { m_close_request = std::move(handler); }

    Status<std::string> set_fullscreen(bool on) override;
    MenuRef menu() override { return m_menu; }
    Status<std::string> remove_menu() override;
    Status<std::string> set_menu(MenuRef menu) override;
    void present() override;

  private:
    static gboolean on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);

    GtkWidget* m_window = nullptr;
    GtkWidget* m_box = nullptr;
    WebKitWebView* m_view = nullptr;
    MenuRef m_menu;
    std::function<void()> m_on_destroy;
    std::function<void()> m_close_request;
    GdkWindowState m_state{};
    GMainLoop* m_wait = nullptr;  // running while a full-screen change is awaited
    bool m_want_fullscreen = false;
    bool m_destroyed = false;
};

// The built-in 32 x 32 window icon.
GdkPixbuf* make_window_icon();

}  // namespace quillet::shell
