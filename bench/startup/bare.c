/* The floor for start-up figures: a bare GTK 3 + WebKitGTK window of the same size whose
 * page posts one script message; "first-script" is printed to stderr when it arrives. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_message(WebKitUserContentManager* m, JSCValue* v, gpointer d) {
    (void)m;
    (void)v;
    (void)d;
    fprintf(stderr, "first-script\n");
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    g_signal_connect(ucm, "script-message-received::ready", G_CALLBACK(on_message), NULL);
    webkit_user_content_manager_register_script_message_handler(ucm, "ready");
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(
        WEBKIT_WEB_VIEW(view),
        "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head>"
        "<body><p>bare</p><script>window.webkit.messageHandlers.ready.postMessage(1)</script>"
        "</body></html>",
        "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
