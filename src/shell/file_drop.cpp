/*
 * Follows one outside drag at a time as a small state machine driven by GTK's drag signals. The
 * first motion or drop requests the URI list and enters Waiting; the data handler then settles on
 * Files or NotFiles, and the drop or a delayed leave returns everything to Idle. Because the data
 * arrives asynchronously, a drop may come before the paths do, and whichever of the two is later
 * completes it. The page hears of a drag only once it is known to carry files.
 */
#include "shell/file_drop.h"

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "shell/uri_list.h"

namespace quillet::shell {

namespace {

constexpr const char* kLogTarget = "quillet::shell::drop";
// GTK reports "leave" just before "drop"; a leave only counts when no drop follows soon.
constexpr guint kLeaveDelayMs = 50;

// Atoms are interned, so comparing them directly is enough to compare the target names.
bool offers(GdkDragContext* context, GdkAtom target) {
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == target) return true;
    }
    return false;
}

}  // namespace

FileDrop::FileDrop(GtkWidget* view, Emit emit)
    : m_view(view),
      m_emit(std::move(emit)),
      m_uri_list(gdk_atom_intern_static_string("text/uri-list")) {
    // Connected before the view's own class handlers run, so a taken drag stops there.
    g_signal_connect(m_view, "drag-motion", G_CALLBACK(on_motion), this);
    g_signal_connect(m_view, "drag-leave", G_CALLBACK(on_leave), this);
    g_signal_connect(m_view, "drag-drop", G_CALLBACK(on_drop), this);
    g_signal_connect(m_view, "drag-data-received", G_CALLBACK(on_data), this);
}

FileDrop::~FileDrop() {
    // The signal handlers and the leave timer both hold a raw pointer to this object, so both must
    // go before it does.
    g_signal_handlers_disconnect_by_data(m_view, this);
    cancel_leave();
    if (m_context) g_object_unref(m_context);
}

// A drag already being tracked stays taken without being examined again; a new one must come from
// outside and offer the URI list.
bool FileDrop::takes(GdkDragContext* context) const {
    if (context == m_context) return true;
    // A drag started inside the program (text in the editor, a tab) is the page's own.
    if (gtk_drag_get_source_widget(context) != nullptr) return false;
    return offers(context, m_uri_list);
}

// The context and the phase are set before the data is requested, because on_data ignores an
// answer for another context or outside Waiting.
void FileDrop::begin(GdkDragContext* context, guint time) {
    reset();
    m_context = GDK_DRAG_CONTEXT(g_object_ref(context));
    m_phase = Phase::Waiting;
    gtk_drag_get_data(m_view, context, m_uri_list, time);
}

gboolean FileDrop::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                             gpointer data) {
    auto* self = static_cast<FileDrop*>(data);
    if (!self->takes(context)) return FALSE;
    self->cancel_leave();
    if (context != self->m_context || self->m_phase == Phase::Idle) self->begin(context, time);
    self->m_x = x;
    self->m_y = y;
    switch (self->m_phase) {
        case Phase::Files:
            self->send("drag:over", false, true);
            gdk_drag_status(context, GDK_ACTION_COPY, time);
            break;
        case Phase::Waiting:
            // Copy is offered before the paths are known, so that a quick drop is not refused
            // while the data is on its way.
            gdk_drag_status(context, GDK_ACTION_COPY, time);
            break;
        case Phase::NotFiles:
        case Phase::Idle:
            // A zero action shows the drag as refused, while the TRUE returned below still keeps
            // it from the web view.
            gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
            break;
    }
    return TRUE;
}

void FileDrop::on_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer data) {
    auto* self = static_cast<FileDrop*>(data);
    if (context != self->m_context) return;
    // This signal has no return value to stop it with, so the emission is stopped by name to keep
    // the web view's handler out.
    g_signal_stop_emission_by_name(view, "drag-leave");
    self->cancel_leave();
    self->m_leave_timer = g_timeout_add(kLeaveDelayMs, on_leave_timeout, self);
}

gboolean FileDrop::on_leave_timeout(gpointer data) {
    auto* self = static_cast<FileDrop*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so the id is cleared first; otherwise
    // cancel_leave would later try to remove a source that is gone.
    self->m_leave_timer = 0;
    // A drop still waiting for its data needs the context and phase, so they are left for
    // finish_drop to clear.
    if (self->m_dropping) return G_SOURCE_REMOVE;
    // Sent only in Files, the one phase in which the page has been given a matching "drag:enter".
    if (self->m_phase == Phase::Files) self->send("drag:leave", false, false);
    self->reset();
    return G_SOURCE_REMOVE;
}

gboolean FileDrop::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                           gpointer data) {
    auto* self = static_cast<FileDrop*>(data);
    if (!self->takes(context)) return FALSE;
    self->cancel_leave();
    if (context != self->m_context || self->m_phase == Phase::Idle) self->begin(context, time);
    self->m_x = x;
    self->m_y = y;
    // Must follow begin, whose reset clears this flag. If the data is still to come, on_data sees
    // the flag and finishes the drop.
    self->m_dropping = true;
    if (self->m_phase != Phase::Waiting) self->finish_drop(time);
    return TRUE;
}

void FileDrop::on_data(GtkWidget* view, GdkDragContext* context, gint, gint,
                       GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto* self = static_cast<FileDrop*>(data);
    if (context != self->m_context) return;
    g_signal_stop_emission_by_name(view, "drag-data-received");
    if (self->m_phase != Phase::Waiting) return;
    const guchar* bytes = gtk_selection_data_get_data(selection);
    gint length = gtk_selection_data_get_length(selection);
    std::string_view text;
    // A failed transfer reports a negative length, which would become a huge size if cast; the
    // text then stays empty.
    if (bytes && length > 0)
        text = {reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)};
    self->m_paths = paths_from_uri_list(text);
    self->m_phase = self->m_paths.empty() ? Phase::NotFiles : Phase::Files;
    // Sent before any finish_drop, so even when the drop came first the page sees "drag:enter" and
    // then "drag:drop".
    if (self->m_phase == Phase::Files) self->send("drag:enter", true, true);
    if (self->m_dropping) self->finish_drop(time);
}

void FileDrop::finish_drop(guint time) {
    bool files = m_phase == Phase::Files;
    if (files) {
        QLOG_DEBUG(kLogTarget, "{} file(s) dropped", m_paths.size());
        send("drag:drop", true, true);
    }
    // Needs m_context, so it comes before reset. The second flag is FALSE because the source must
    // not delete its files after the copy.
    gtk_drag_finish(m_context, files ? TRUE : FALSE, FALSE, time);
    reset();
}

// A leave, with both flags false, is written as {"paths":[],"position":null}.
void FileDrop::send(const char* name, bool with_paths, bool with_position) {
    nlohmann::json payload = nlohmann::json::object();
    payload["paths"] = with_paths ? nlohmann::json(m_paths) : nlohmann::json::array();
    payload["position"] =
        with_position ? nlohmann::json{{"x", m_x}, {"y", m_y}} : nlohmann::json(nullptr);
    if (m_emit) m_emit(name, payload.dump());
}

void FileDrop::reset() {
    if (m_context) g_object_unref(std::exchange(m_context, nullptr));
    m_phase = Phase::Idle;
    m_dropping = false;
    m_paths.clear();
}

void FileDrop::cancel_leave() {
    if (m_leave_timer) g_source_remove(std::exchange(m_leave_timer, 0));
}

}  // namespace quillet::shell
