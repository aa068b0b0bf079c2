/*
 * Owns the top-level window that stacks an optional menu bar above the web view, and reports its
 * destruction once. The window can end through its own destroy call or through GTK, and both paths
 * share a flag and a callback that is cleared before it is called. Window-state events keep the
 * last known state, which the full-screen change waits on in a nested main loop. Native objects
 * are held by extra references so the pointers stay valid until the destructor.
 */
#include "shell/main_window.h"

#include <cmath>

#include "common/log.h"
#include "shell/native_menu.h"

namespace quillet::shell {

namespace {

constexpr guint kFullscreenWaitMs = 2000;

bool is_fullscreen(GdkWindowState state) {
    return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

}  // namespace

// The caller owns the returned reference and must release it; the result can be null.
GdkPixbuf* make_window_icon() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(surface);
    // A rounded ink-blue tile with a light nib stroke.
    const double r = 6;
    cairo_new_sub_path(cr);
    // Angles grow clockwise because y points down, so this arc runs from the top edge to the right
    // edge. Cairo joins each arc to the next with a straight line, which forms the sides of the
    // tile.
    cairo_arc(cr, 32 - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, 32 - r, 32 - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, 32 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.16, 0.27, 0.52);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.92);
    cairo_move_to(cr, 9, 24);
    cairo_curve_to(cr, 12, 15, 17, 9, 24, 7);
    cairo_curve_to(cr, 22, 14, 17, 20, 9, 24);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, 8, 25.5);
    cairo_line_to(cr, 24, 25.5);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // The pixels are copied into the pixbuf, so the surface can be destroyed straight after.
    GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, 32, 32);
    cairo_surface_destroy(surface);
    return icon;
}

MainWindow::MainWindow(const WindowConfig& config, WebKitWebView* view,
                       std::function<void()> when_destroyed)
    : m_view(view), m_on_destroy(std::move(when_destroyed)) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // This reference keeps m_window a valid object after gtk_widget_destroy, until the destructor
    // releases it.
    g_object_ref_sink(m_window);
    gtk_window_set_title(GTK_WINDOW(m_window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (GdkPixbuf* icon = make_window_icon()) {
        gtk_window_set_icon(GTK_WINDOW(m_window), icon);
        g_object_unref(icon);
    }

    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_box);
    // Destroying the window also takes down its children; this reference keeps the view object
    // alive through that.
    g_object_ref(m_view);
    // Packed from the end and set to expand, the view fills whatever height a menu bar packed at
    // the start leaves.
    gtk_box_pack_end(GTK_BOX(m_box), GTK_WIDGET(m_view), TRUE, TRUE, 0);

    g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_state_event), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_view, "close", G_CALLBACK(on_view_close), this);
}

// The view may outlive this object, so its handler is disconnected first. The call to destroy also
// runs the callback if the window was still there.
MainWindow::~MainWindow() {
    g_signal_handlers_disconnect_by_data(m_view, this);
    destroy();
    m_menu.reset();
    g_object_unref(m_view);
    g_object_unref(m_window);
}

void MainWindow::show() {
    gtk_widget_show_all(m_window);
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

void MainWindow::present() {
    if (!m_destroyed) gtk_window_present(GTK_WINDOW(m_window));
}

void MainWindow::destroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    // Disconnecting first keeps on_destroy from running during gtk_widget_destroy, so the callback
    // is left to the last line here.
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(m_window);
    // The member is emptied before the call, so a callback that leads back here cannot run it
    // twice.
    if (m_on_destroy) std::exchange(m_on_destroy, nullptr)();
}

gboolean MainWindow::on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    self->m_state = event->new_window_state;
    // Ends the nested loop of set_fullscreen only when the wanted state is reached; unrelated
    // changes, such as focus, leave it waiting.
    if (self->m_wait && is_fullscreen(self->m_state) == self->m_want_fullscreen) {
        g_main_loop_quit(self->m_wait);
    }
    return FALSE;
}

// Reached when GTK destroys the window without going through destroy(); it also releases a
// full-screen wait, which could no longer succeed.
void MainWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    self->m_destroyed = true;
    if (self->m_wait) g_main_loop_quit(self->m_wait);
    if (self->m_on_destroy) std::exchange(self->m_on_destroy, nullptr)();
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    // With no close handler, FALSE lets GTK destroy the window. Otherwise TRUE keeps it open, and
    // the handler decides when to call destroy().
    if (!self->m_close_request) return FALSE;
    self->m_close_request();
    return TRUE;
}

void MainWindow::on_view_close(WebKitWebView*, gpointer data) {
    // A close asked for by the web view skips m_close_request and destroys the window directly.
    static_cast<MainWindow*>(data)->destroy();
}

// Blocks until the window manager reports the change or the wait times out, while other events
// continue to be handled. Such an event could call this again, so a second change is refused while
// m_wait is set.
Status<std::string> MainWindow::set_fullscreen(bool on) {
    if (m_wait) return make_err(std::string("a full-screen change is already in progress"));
    if (on) {
        gtk_window_fullscreen(GTK_WINDOW(m_window));
    } else {
        gtk_window_unfullscreen(GTK_WINDOW(m_window));
    }
    // An unrealized window gets no state event to wait for; GTK keeps the request and applies it
    // when the window is shown.
    if (!gtk_widget_get_realized(m_window) || is_fullscreen(m_state) == on) return ok_unit;

    m_want_fullscreen = on;
    m_wait = g_main_loop_new(nullptr, FALSE);
    guint timer = g_timeout_add(
        kFullscreenWaitMs,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        m_wait);
    g_main_loop_run(m_wait);
    // Clearing m_wait together with the release keeps later state events from quitting a freed
    // loop.
    g_main_loop_unref(std::exchange(m_wait, nullptr));
    // If the timeout ended the wait, its source has already removed itself, so it is looked up
    // before being destroyed.
    if (GSource* source = g_main_context_find_source_by_id(nullptr, timer)) {
        g_source_destroy(source);
    }
    // The loop ends alike on success, timeout or destruction, so the recorded state decides the
    // result.
    if (is_fullscreen(m_state) != on) {
        return make_err(std::string(on ? "the window manager did not switch to full screen"
                                       : "the window manager did not leave full screen"));
    }
    return ok_unit;
}

Status<std::string> MainWindow::remove_menu() {
    if (!m_menu) return ok_unit;
    // The unchecked cast holds because set_menu stores only menus that passed its dynamic cast.
    // The local pointer also keeps the menu alive during removal.
    auto menu = std::static_pointer_cast<GtkNativeMenu>(m_menu);
    gtk_container_remove(GTK_CONTAINER(m_box), menu->bar());
    gtk_window_remove_accel_group(GTK_WINDOW(m_window), menu->accel_group());
    m_menu.reset();
    return ok_unit;
}

// A null menu removes the bar, and the current menu is left as it is. The type and parent checks
// come before the removal, so a rejected menu leaves the old bar in place.
Status<std::string> MainWindow::set_menu(MenuRef menu) {
    if (!menu) return remove_menu();
    if (menu == m_menu) return ok_unit;
    auto native = std::dynamic_pointer_cast<GtkNativeMenu>(menu);
    if (!native) return make_err(std::string("not a menu of this window system"));
    if (gtk_widget_get_parent(native->bar())) {
        return make_err(std::string("the menu is already shown on a window"));
    }
    auto st = remove_menu();
    if (!st.ok()) return st;
    gtk_box_pack_start(GTK_BOX(m_box), native->bar(), FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(m_box), native->bar(), 0);
    gtk_window_add_accel_group(GTK_WINDOW(m_window), native->accel_group());
    gtk_widget_show_all(native->bar());
    m_menu = std::move(menu);
    return ok_unit;
}

}  // namespace quillet::shell
