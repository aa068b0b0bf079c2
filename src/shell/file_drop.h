// Files dragged onto the web view from other programs reach the page as events instead of
// a navigation: "drag:enter" (once the paths are known), "drag:over" on each move,
// "drag:drop" and "drag:leave", each with {"paths": [...], "position": {"x", "y"}} in view
// coordinates ("paths" is empty for over and leave; "position" is null for leave).
//
// Only drags from outside the program that offer "text/uri-list" are taken, and of those
// only the ones naming local files; every other drag (text or elements dragged inside the
// page) goes to the web view as before.
//
// Main thread only. The object disconnects its handlers when destroyed; it must not
// outlive the view.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace quillet::shell {

class FileDrop {
  public:
    using Emit = std::function<void(const std::string& name, std::string json)>;

    FileDrop(GtkWidget* view, Emit emit);
    ~FileDrop();
    FileDrop(const FileDrop&) = delete;
    FileDrop& operator=(const FileDrop&) = delete;

  private:
    enum class Phase { Idle, Waiting, Files, NotFiles };

    static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time,
                              gpointer self);
    static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
    static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
    static void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info,
                        guint time, gpointer self);
    static gboolean on_leave_timeout(gpointer self);

    bool takes(GdkDragContext* context) const;
    void begin(GdkDragContext* context, guint time);
    void finish_drop(guint time);
    void send(const char* name, bool with_paths, bool with_position);
    void reset();
    void cancel_leave();

    GtkWidget* m_view;
    Emit m_emit;
    GdkAtom m_uri_list;
    GdkDragContext* m_context = nullptr;  // the drag being tracked (owned reference)
    Phase m_phase = Phase::Idle;
    bool m_dropping = false;
    std::vector<std::string> m_paths;
    int m_x = 0;
    int m_y = 0;
    guint m_leave_timer = 0;
};

}  // namespace quillet::shell
