// The settings store: AppSettings in settings.json of the application data directory.
// Read anew on every call; a file that cannot be read gives the defaults (debug record), one
// that breaks any reading rule gives the defaults silently. Written whole with
// write_json_atomic. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace quillet::services {

struct AppSettings {
    std::string editor_font = "Consolas";
    std::string preview_font = "Segoe UI";
    std::uint32_t font_size = 14;
    bool ligatures = false;
    bool exclude_package_dirs = true;
    bool show_plain_text = false;
    std::string default_view_mode = "edit";
    std::string theme = "system";

    bool operator==(const AppSettings&) const = default;
};

// The record in key order (camelCase keys).
nlohmann::ordered_json to_json(const AppSettings& s);
// Reads a parsed value by the reading rules (object or array of eight; exact keys).
Result<AppSettings, std::string> settings_from_json(const nlohmann::json& v);
// Reads file text by the reading rules (strict JSON, then settings_from_json).
Result<AppSettings, std::string> parse_settings(std::string_view text);

Result<std::string, std::string> settings_path();
AppSettings load_settings();
Status<std::string> save_settings(const AppSettings& s);

// The package directory names when excludePackageDirs is on, none otherwise; and the
// showPlainText flag; both from load_settings.
std::optional<std::set<std::string>> excluded_dirs_for_settings();
bool show_plain_text_setting();

}  // namespace quillet::services
