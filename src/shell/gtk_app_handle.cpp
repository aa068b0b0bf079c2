/*
 * Ties the page, window, bridge, menus and worker threads into one application object and governs
 * their start and end. Building wires everything before the page loads; running then blocks in the
 * GTK loop until the window is gone. Closing by the window or the Quit item first gives the page a
 * chance to flush, whereas a signal destroys the window directly. Page calls go through the bridge
 * to the command hook, and events travel back over the same bridge. Teardown ends the workers
 * before the objects they may use.
 */
#include "shell/gtk_app_handle.h"

#include <glib-unix.h>

#include <csignal>
#include <vector>

#include "common/log.h"
#include "shell/close_flush.h"
#include "shell/dialogs.h"

namespace quillet::shell {

namespace {
constexpr const char* kLogTarget = "quillet::shell";
// How long the page may take to write its pending saves before the window closes anyway.
constexpr guint kCloseFlushTimeoutMs = 5000;
}  // namespace

GtkAppHandle::GtkAppHandle(const AppContext& context, bool automation, MenuHook menu_hook,
                           CommandHook command_hook)
    : m_context(context),
      m_automation(automation),
      m_menu_hook(std::move(menu_hook)),
      m_command_hook(std::move(command_hook)),
      m_actions(std::make_shared<MenuActions>()) {
    // Both callbacks capture this, but the struct is shared with the menus built from it, so the
    // destructor empties them.
    m_actions->item = [this](const std::string& id) {
        if (!m_menu_hook) return;
        // An exception must not unwind through the GTK signal code that leads here, so it is
        // logged instead.
        try {
            m_menu_hook(*this, id);
        } catch (const std::exception& e) {
            QLOG_ERROR(kLogTarget, "menu event {} failed: {}", id, e.what());
        }
    };
    m_actions->standard = [this](StandardItem kind) { on_standard_item(kind); };
}

// The order matters. Expiring m_alive disarms a close callback still in flight, and setting
// m_closing makes emit_json and spawn_thread refuse new work before the threads are joined. The
// bridge, window and key counter go before the page whose view they were given.
GtkAppHandle::~GtkAppHandle() {
    m_alive.reset();
    m_closing = true;
    m_pool.shutdown();
    join_threads();
    // Managed state may own threads that still emit; they see m_closing.
    m_managed.clear();
    if (m_bridge) m_bridge->close();
    m_drop.reset();
    m_actions->item = nullptr;
    m_actions->standard = nullptr;
    m_bridge.reset();
    m_window.reset();
    m_keys.reset();
    m_page.reset();
}

// The page comes first because the other parts need its view or content manager. Loading comes
// last, so the bridge and drop handling are in place before page script can run.
Status<std::string> GtkAppHandle::build() {
    if (!m_context.pages) return make_err(std::string("the application context has no page table"));
    WebPageConfig config;
    config.pages = m_context.pages;
    config.csp = m_context.csp;
    config.automation = m_automation;
    config.product_name = m_context.product_name;
    config.version = m_context.version;
    m_page = std::make_unique<WebPage>(std::move(config));

    WindowConfig window = m_context.window;
    if (window.title.empty()) window.title = m_context.product_name;
    m_keys = std::make_unique<KeyCount>(m_page->view(), m_page->content_manager());
    m_window = std::make_unique<MainWindow>(window, m_page->view(), [this] { on_window_gone(); });

    m_bridge = std::make_unique<Bridge>(
        m_page->view(), m_page->content_manager(), [this] { return m_page->shows_app(); },
        [this](CommandRequest&& request) {
            return m_command_hook ? m_command_hook(*this, std::move(request)) : false;
        });
    m_drop = std::make_unique<FileDrop>(GTK_WIDGET(m_page->view()),
                                        [this](const std::string& name, std::string json) {
                                            (void)emit_json(name, std::move(json));
                                        });
    m_window->set_close_request([this] { request_close(); });
    m_page->load();
    return ok_unit;
}

void GtkAppHandle::run() {
    // If the window went away before the loop began, nothing would be left to quit it.
    if (m_window_gone) return;
    m_window->show();
    // Asked to end (kill, Ctrl+C, a closed terminal): the window goes and the loop ends, so
    // the web process is ended with it rather than left running.
    std::vector<guint> signals;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // GLib runs this callback from the main loop rather than in the signal handler itself, so
        // it may use GTK and log.
        signals.push_back(g_unix_signal_add(
            sig,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<GtkAppHandle*>(data);
                QLOG_INFO(kLogTarget, "ending on a signal");
                if (self->m_window) self->m_window->destroy();
                // Keeping the source installed leaves its id valid for the removal after the loop.
                return G_SOURCE_CONTINUE;
            },
            this));
    }
    m_loop_running = true;
    gtk_main();
    m_loop_running = false;
    for (guint id : signals) g_source_remove(id);
}

void GtkAppHandle::on_window_gone() {
    m_window_gone = true;
    if (m_bridge) m_bridge->close();
    // Quitting is only meaningful inside gtk_main; an earlier destruction is caught by the check
    // at the top of run.
    if (m_loop_running) gtk_main_quit();
}

// Repeated requests are ignored while one is pending, so clicking close twice starts a single
// flush.
void GtkAppHandle::request_close() {
    if (!m_window || m_window_gone || m_close_pending) return;
    m_close_pending = true;
    std::weak_ptr<bool> alive = m_alive;
    auto close = [this, alive](bool go) {
        // The flush may answer after this object is gone, so the weak pointer is tested before any
        // member is touched.
        if (alive.expired()) return;
        if (!go) {
            // A refused close keeps the window and clears the flag, so that a later request can
            // try again.
            m_close_pending = false;
            return;
        }
        if (m_window) m_window->destroy();
    };
    // A page that is not showing the application is not asked to flush, and the window closes at
    // once.
    if (!m_page || !m_page->shows_app()) {
        close(true);
        return;
    }
    flush_page_before_close(m_page->view(), m_keys ? m_keys->sent() : 0, kCloseFlushTimeoutMs,
                            std::move(close));
}

void GtkAppHandle::spawn(std::function<void()> fn) {
    m_pool.post(std::move(fn));
}

void GtkAppHandle::spawn_thread(std::function<void()> fn) {
    // The lock covers both the test and the insertion: a thread is either added before
    // join_threads takes the list or refused because m_closing is set.
    std::lock_guard lock(m_threads_mutex);
    if (m_closing.load()) return;
    m_threads.emplace_back(std::move(fn));
}

// The list is swapped out under the lock and joined without it. A running thread that calls
// spawn_thread needs the same mutex, and holding it during the join would deadlock.
void GtkAppHandle::join_threads() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_threads_mutex);
        threads.swap(m_threads);
    }
    for (auto& t : threads) t.join();
}

std::optional<std::string> GtkAppHandle::pick_folder() {
    return run_folder_dialog(parent());
}

std::optional<std::string> GtkAppHandle::pick_file(const FileFilter& filter) {
    return run_open_dialog(parent(), filter);
}

std::optional<std::string> GtkAppHandle::save_file(const FileFilter& filter,
                                                   const std::string& default_name) {
    return run_save_dialog(parent(), filter, default_name);
}

Status<std::string> GtkAppHandle::set_app_menu(const MenuModel& spec) {
    if (!m_window) return make_err(std::string("no main window"));
    // The bar is built completely before the window is touched, so a bad model leaves the current
    // menu in place.
    auto menu = build_menu_bar(spec, m_actions);
    if (!menu.ok()) return make_err(std::move(menu).error());
    return m_window->set_menu(std::move(menu).value());
}

Status<EmitError> GtkAppHandle::emit_json(std::string_view name, std::string json_text) {
    // Once teardown has begun events are refused, even while the bridge object still exists.
    if (m_closing.load() || !m_bridge) return make_err(EmitError::Delivery);
    m_bridge->emit(std::string(name), std::move(json_text));
    return ok_unit;
}

// Editing items become WebKit editing commands for the view, and Quit takes the same path as the
// window's close button, page flush included.
void GtkAppHandle::on_standard_item(StandardItem kind) {
    WebKitWebView* view = m_page ? m_page->view() : nullptr;
    const char* command = nullptr;
    switch (kind) {
        case StandardItem::Quit:
            request_close();
            return;
        case StandardItem::About:
            show_about();
            return;
        case StandardItem::Undo:
            command = WEBKIT_EDITING_COMMAND_UNDO;
            break;
        case StandardItem::Redo:
            command = WEBKIT_EDITING_COMMAND_REDO;
            break;
        case StandardItem::Cut:
            command = WEBKIT_EDITING_COMMAND_CUT;
            break;
        case StandardItem::Copy:
            command = WEBKIT_EDITING_COMMAND_COPY;
            break;
        case StandardItem::Paste:
            command = WEBKIT_EDITING_COMMAND_PASTE;
            break;
        case StandardItem::SelectAll:
            command = WEBKIT_EDITING_COMMAND_SELECT_ALL;
            break;
    }
    if (view && command) webkit_web_view_execute_editing_command(view, command);
}

void GtkAppHandle::show_about() {
    GtkWidget* dialog = gtk_about_dialog_new();
    auto* about = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(about, m_context.product_name.c_str());
    gtk_about_dialog_set_version(about, m_context.version.c_str());
    // The dialog keeps its own reference to the logo, so the one returned here is released.
    if (GdkPixbuf* icon = make_window_icon()) {
        gtk_about_dialog_set_logo(about, icon);
        g_object_unref(icon);
    }
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace quillet::shell
