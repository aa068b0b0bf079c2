/*
 * Each public dialog function creates a native chooser, sets what is particular to its kind and
 * hands it to one shared routine, which shows it, reads the answer and disposes of it. Extension
 * filters are turned into glob patterns on the way. The calls block in a nested main loop until
 * the user answers, so other main-loop work can run meanwhile.
 */
#include "shell/dialogs.h"

#include <glib.h>

namespace quillet::shell {

namespace {

// A filter without extensions is not added at all, since a filter with no patterns would match no
// file.
void add_filter(GtkFileChooser* chooser, const FileFilter& filter) {
    if (filter.extensions.empty()) return;
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const auto& ext : filter.extensions) {
        gtk_file_filter_add_pattern(f, extension_pattern(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, f);  // takes the floating reference
}

// Takes over the caller's reference to the dialog and releases it whatever the answer. Cancelling,
// or accepting without a local file name, gives nullopt.
std::optional<std::string> run(GtkFileChooserNative* dialog) {
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // Start in the home folder rather than the recent-files view, where typed paths and
    // folder choices do not work.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
    std::optional<std::string> answer;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            // Both the file name and its display form are newly allocated by GLib, so each is
            // freed once the text has been copied.
            gchar* display = g_filename_display_name(name);
            answer = std::string(display);
            g_free(display);
            g_free(name);
        }
    }
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
    // Destroying a native dialog does not drop the reference that creating it gave, so that is
    // released separately.
    g_object_unref(dialog);
    return answer;
}

}  // namespace

// Letters become a two-character class and characters with a glob meaning are escaped to match
// literally. Other characters go in as they are, so "m4" gives "*.[mM]4".
std::string extension_pattern(const std::string& extension) {
    std::string out = "*.";
    for (char c : extension) {
        char lo = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (lo != up) {
            out += '[';
            out += lo;
            out += up;
            out += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> run_folder_dialog(GtkWindow* parent) {
    auto* dialog = gtk_file_chooser_native_new(
        "Open Folder", parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open", "_Cancel");
    return run(dialog);
}

std::optional<std::string> run_open_dialog(GtkWindow* parent, const FileFilter& filter) {
    auto* dialog = gtk_file_chooser_native_new("Open File", parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                               "_Open", "_Cancel");
    add_filter(GTK_FILE_CHOOSER(dialog), filter);
    return run(dialog);
}

std::optional<std::string> run_save_dialog(GtkWindow* parent, const FileFilter& filter,
                                           const std::string& default_name) {
    auto* dialog = gtk_file_chooser_native_new("Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                               "_Save", "_Cancel");
    // GTK asks before accepting the name of an existing file, so an accepted answer already has
    // the user's consent to overwrite.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (!default_name.empty()) {
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), default_name.c_str());
    }
    add_filter(GTK_FILE_CHOOSER(dialog), filter);
    return run(dialog);
}

}  // namespace quillet::shell
