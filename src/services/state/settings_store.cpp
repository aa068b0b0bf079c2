#include "services/state/settings_store.h"

#include "common/log.h"
#include "services/state/app_data_dir.h"
#include "services/workspace/file_kinds.h"
#include "services/state/json_file.h"
#include "services/fs/path_util.h"
#include "services/state/record_reader.h"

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

Result<AppSettings, std::string> settings_from_json(const nlohmann::json& v) {
    using namespace record;
    auto fields = Fields::open(v, "AppSettings",
                               {"editorFont", "previewFont", "fontSize", "ligatures",
                                "excludePackageDirs", "showPlainText", "defaultViewMode", "theme"},
                               8);
    if (!fields) return make_err(fields.error());
    AppSettings s;
    auto str = [&](std::size_t i, std::string& out) -> std::optional<std::string> {
        const json* f = fields->get(i);
        if (!f) return fields->missing(i);
        auto r = read_string(*f);
        if (!r) return r.error();
        out = std::move(r).value();
        return std::nullopt;
    };
    auto flag = [&](std::size_t i, bool& out,
                    std::optional<bool> absent) -> std::optional<std::string> {
        const json* f = fields->get(i);
        if (!f) {
            if (absent) {
                out = *absent;
                return std::nullopt;
            }
            return fields->missing(i);
        }
        auto r = read_bool(*f);
        if (!r) return r.error();
        out = *r;
        return std::nullopt;
    };
    if (auto e = str(0, s.editor_font)) return make_err(*e);
    if (auto e = str(1, s.preview_font)) return make_err(*e);
    {
        const json* f = fields->get(2);
        if (!f) return make_err(fields->missing(2));
        auto r = read_u32(*f);
        if (!r) return make_err(r.error());
        s.font_size = *r;
    }
    if (auto e = flag(3, s.ligatures, std::nullopt)) return make_err(*e);
    if (auto e = flag(4, s.exclude_package_dirs, std::nullopt)) return make_err(*e);
    if (auto e = flag(5, s.show_plain_text, false)) return make_err(*e);
    if (auto e = str(6, s.default_view_mode)) return make_err(*e);
    if (auto e = str(7, s.theme)) return make_err(*e);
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
    auto parsed = parse_settings(*text);
    return parsed ? *parsed : AppSettings{};
}

Status<std::string> save_settings(const AppSettings& s) {
    auto path = settings_path();
    if (!path) return make_err(path.error());
    return write_json_atomic(*path, to_json(s));
}

std::optional<std::set<std::string>> excluded_dirs_for_settings() {
    if (load_settings().exclude_package_dirs) return package_dir_names();
    return std::nullopt;
}

bool show_plain_text_setting() {
    return load_settings().show_plain_text;
}

}  // namespace quillet::services
