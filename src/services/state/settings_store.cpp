/*
 * Converts AppSettings to and from JSON and keeps it in one file. Loading resolves the path, reads
 * the text, parses it strictly and maps the fields, and an error at any of these steps ends in
 * default settings, so callers of load_settings have no failure to handle. Saving goes the other
 * way and does return its error. No settings are cached between calls, so two getters called in a
 * row may see different file contents.
 */
#include "services/state/settings_store.h"

#include "common/json_record.h"
#include "common/log.h"
#include "services/fs/path_util.h"
#include "services/state/app_data_dir.h"
#include "services/state/json_file.h"
#include "services/workspace/file_kinds.h"

namespace quillet::services {
namespace {

constexpr const char* kLogTarget = "quillet::services::settings_store";

}  // namespace

nlohmann::ordered_json to_json(const AppSettings& s) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["editorFont"] = s.editor_font;
    j["previewFont"] = s.preview_font;
    j["fontSize"] = s.font_size;
    j["ligatures"] = s.ligatures;
    j["excludePackageDirs"] = s.exclude_package_dirs;
    j["showPlainText"] = s.show_plain_text;
    j["defaultViewMode"] = s.default_view_mode;
    j["theme"] = s.theme;
    return j;
}

// The numbers passed to read are positions in the name list given to open, so 2 means "fontSize".
// A new setting needs matching changes in the list, the reads and to_json.
Result<AppSettings, std::string> settings_from_json(const nlohmann::json& v) {
    using namespace record;
    auto fields = Fields::open(v, "AppSettings",
                               {"editorFont", "previewFont", "fontSize", "ligatures",
                                "excludePackageDirs", "showPlainText", "defaultViewMode", "theme"},
                               8);
    if (!fields) return make_err(fields.error());
    // Starts out with the defaults, so a field that a read leaves untouched keeps its default
    // value.
    AppSettings s;
    fields->read(0, true, s.editor_font, read_string)
        .read(1, true, s.preview_font, read_string)
        .read(2, true, s.font_size, read_u32)
        .read(3, true, s.ligatures, read_bool)
        .read(4, true, s.exclude_package_dirs, read_bool)
        .read(5, false, s.show_plain_text, read_bool)
        .read(6, true, s.default_view_mode, read_string)
        .read(7, true, s.theme, read_string);
    // One check after the whole chain is enough, because the error is kept in fields; a partly
    // filled s is never returned.
    if (fields->error()) return make_err(*fields->error());
    return s;
}

Result<AppSettings, std::string> parse_settings(std::string_view text) {
    auto v = parse_strict(text);
    if (!v) return make_err(v.error());
    return settings_from_json(*v);
}

Result<std::string, std::string> settings_path() {
    auto dir = app_data_dir();
    if (!dir) return make_err(dir.error());
    return paths::join(*dir, "settings.json");
}

AppSettings load_settings() {
    auto path = settings_path();
    auto text =
        path ? read_state_file(*path) : Result<std::string, std::string>(make_err(path.error()));
    if (!text) {
        QLOG_DEBUG(kLogTarget, "No settings file found, using defaults");
        return AppSettings{};
    }
    // All or nothing: if one field is bad, the valid ones are dropped too, so a wrong theme also
    // puts font_size back to 14.
    auto parsed = parse_settings(*text);
    return parsed ? *parsed : AppSettings{};
}

Status<std::string> save_settings(const AppSettings& s) {
    auto path = settings_path();
    if (!path) return make_err(path.error());
    return write_json_atomic(*path, to_json(s));
}

// With no usable file this returns the package names, not nullopt, because exclude_package_dirs
// defaults to true.
std::optional<std::set<std::string>> excluded_dirs_for_settings() {
    if (load_settings().exclude_package_dirs) return package_dir_names();
    return std::nullopt;
}

bool show_plain_text_setting() {
    return load_settings().show_plain_text;
}

}  // namespace quillet::services
