// The session store: SessionState in session.json of the application data directory.
// Same rules as the settings store: read whole, defaults on any flaw, written whole with
// write_json_atomic (scrollTop keeps ".0" for whole values). Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace quillet::services {

struct TabInfo {
    std::string file_path;
    double scroll_top = 0;
    // A temporary tab that the next single click in the tree replaces; written only when set.
    bool preview = false;
    bool operator==(const TabInfo&) const = default;
};

struct GistTabInfo {
    std::string gist_id;
    std::string filename;
    double scroll_top = 0;
    bool operator==(const GistTabInfo&) const = default;
};

struct SessionState {
    std::optional<std::string> last_folder;
    std::optional<std::string> last_file;
    std::string view_mode = "edit";
    std::vector<std::string> expanded_dirs;
    std::string sidebar_mode = "tree";
    std::string flat_sort_order = "name";
    std::vector<TabInfo> open_tabs;
    std::uint64_t active_tab_index = 0;
    std::string sidebar_source = "local";
    std::vector<std::string> gist_expanded_ids;
    std::vector<GistTabInfo> open_gist_tabs;
    std::uint64_t active_gist_tab_index = 0;
    bool show_empty_folders = true;

    bool operator==(const SessionState&) const = default;
};

nlohmann::ordered_json to_json(const SessionState& s);
Result<SessionState, std::string> session_from_json(const nlohmann::json& v);
Result<SessionState, std::string> parse_session(std::string_view text);

Result<std::string, std::string> session_path();
SessionState load_session();
Status<std::string> save_session(const SessionState& s);

}  // namespace quillet::services
