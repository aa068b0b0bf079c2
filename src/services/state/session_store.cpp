/*
 * Turns the session into JSON and back, and keeps it in one file. Saving goes from to_json to the
 * atomic writer; loading goes from the file text through parse_session to session_from_json, which
 * checks the shape and hands tab entries to the two helpers. The parsing functions report errors
 * as text, but load_session swallows them and returns defaults, whereas save_session passes its
 * failures to the caller. The key names and their order must agree between the writing and the
 * reading side.
 */
#include "services/state/session_store.h"

#include "common/json_record.h"
#include "common/log.h"
#include "services/fs/path_util.h"
#include "services/state/app_data_dir.h"
#include "services/state/json_file.h"

namespace quillet::services {
namespace {

constexpr const char* kLogTarget = "quillet::services::session_store";
using record::Fields;
using record::json;
template <class T>
using R = record::R<T>;

R<TabInfo> tab_from_json(const json& v) {
    // The 2 is the count of leading fields an array form must hold, so ["/a.md", 12.5] is long
    // enough without preview.
    auto f = Fields::open(v, "TabInfo", {"filePath", "scrollTop", "preview"}, 2);
    if (!f) return make_err(f.error());
    TabInfo t;
    f->read(0, true, t.file_path, record::read_string)
        .read(1, true, t.scroll_top, record::read_number)
        .read(2, false, t.preview, record::read_bool);
    // The chain of reads is checked once at its end, so t must not be used before this test.
    if (f->error()) return make_err(*f->error());
    return t;
}

R<GistTabInfo> gist_tab_from_json(const json& v) {
    // All three fields are needed here, matching to_json, which writes each of them for every gist
    // tab.
    auto f = Fields::open(v, "GistTabInfo", {"gistId", "filename", "scrollTop"}, 3);
    if (!f) return make_err(f.error());
    GistTabInfo t;
    f->read(0, true, t.gist_id, record::read_string)
        .read(1, true, t.filename, record::read_string)
        .read(2, true, t.scroll_top, record::read_number);
    if (f->error()) return make_err(*f->error());
    return t;
}

}  // namespace

nlohmann::ordered_json to_json(const SessionState& s) {
    using oj = nlohmann::ordered_json;
    // ordered_json keeps keys in the order of insertion, so the order of these statements is the
    // order in the file. It is also the order of the names in session_from_json.
    oj j = oj::object();
    // An unset folder is written as null rather than left out. Both arms are wrapped in oj because
    // the conditional needs one common type.
    j["lastFolder"] = s.last_folder ? oj(*s.last_folder) : oj(nullptr);
    j["lastFile"] = s.last_file ? oj(*s.last_file) : oj(nullptr);
    j["viewMode"] = s.view_mode;
    j["expandedDirs"] = s.expanded_dirs;
    j["sidebarMode"] = s.sidebar_mode;
    j["flatSortOrder"] = s.flat_sort_order;
    oj tabs = oj::array();
    for (const auto& t : s.open_tabs) {
        oj o = oj::object();
        o["filePath"] = t.file_path;
        o["scrollTop"] = t.scroll_top;
        // Left out when false, which is why tab_from_json reads it as a field that may be absent.
        if (t.preview) o["preview"] = true;
        tabs.push_back(std::move(o));
    }
    j["openTabs"] = std::move(tabs);
    j["activeTabIndex"] = s.active_tab_index;
    j["sidebarSource"] = s.sidebar_source;
    j["gistExpandedIds"] = s.gist_expanded_ids;
    oj gist_tabs = oj::array();
    for (const auto& t : s.open_gist_tabs) {
        oj o = oj::object();
        o["gistId"] = t.gist_id;
        o["filename"] = t.filename;
        o["scrollTop"] = t.scroll_top;
        gist_tabs.push_back(std::move(o));
    }
    j["openGistTabs"] = std::move(gist_tabs);
    j["activeGistTabIndex"] = s.active_gist_tab_index;
    j["showEmptyFolders"] = s.show_empty_folders;
    return j;
}

Result<SessionState, std::string> session_from_json(const json& v) {
    // The numbers passed to read below are positions in this list, so a name inserted in the
    // middle shifts the later ones and changes the meaning of array records. The 6 makes an array
    // reach at least flatSortOrder, at position 5, the last field read with true.
    auto f =
        Fields::open(v, "SessionState",
                     {"lastFolder", "lastFile", "viewMode", "expandedDirs", "sidebarMode",
                      "flatSortOrder", "openTabs", "activeTabIndex", "sidebarSource",
                      "gistExpandedIds", "openGistTabs", "activeGistTabIndex", "showEmptyFolders"},
                     6);
    if (!f) return make_err(f.error());
    // Starts with the struct's defaults, so a field that read leaves alone keeps a usable value,
    // such as "local" for sidebar_source.
    SessionState s;
    // These adapt read_list to the one-argument form that read takes, with one helper call per
    // element.
    auto tabs = [](const json& p) { return record::read_list(p, tab_from_json); };
    auto gist_tabs = [](const json& p) { return record::read_list(p, gist_tab_from_json); };
    f->read(0, false, s.last_folder, record::read_optional_string)
        .read(1, false, s.last_file, record::read_optional_string)
        .read(2, true, s.view_mode, record::read_string)
        .read(3, true, s.expanded_dirs, record::read_string_list)
        .read(4, true, s.sidebar_mode, record::read_string)
        .read(5, true, s.flat_sort_order, record::read_string)
        .read(6, false, s.open_tabs, tabs)
        .read(7, false, s.active_tab_index, record::read_u64)
        .read(8, false, s.sidebar_source, record::read_string)
        .read(9, false, s.gist_expanded_ids, record::read_string_list)
        .read(10, false, s.open_gist_tabs, gist_tabs)
        .read(11, false, s.active_gist_tab_index, record::read_u64)
        .read(12, false, s.show_empty_folders, record::read_bool);
    if (f->error()) return make_err(*f->error());
    return s;
}

// Malformed JSON and a wrong shape both come back as error text, so the caller cannot tell them
// apart by type.
Result<SessionState, std::string> parse_session(std::string_view text) {
    auto v = parse_strict(text);
    if (!v) return make_err(v.error());
    return session_from_json(*v);
}

Result<std::string, std::string> session_path() {
    auto dir = app_data_dir();
    if (!dir) return make_err(dir.error());
    return paths::join(*dir, "session.json");
}

SessionState load_session() {
    auto path = session_path();
    // A failed path lookup is turned into the same Result as a failed read, so one branch below
    // handles both. The log line therefore also stands for a file that exists but is unreadable or
    // not UTF-8.
    auto text =
        path ? read_state_file(*path) : Result<std::string, std::string>(make_err(path.error()));
    if (!text) {
        QLOG_DEBUG(kLogTarget, "No session file found, using defaults");
        return SessionState{};
    }
    auto parsed = parse_session(*text);
    // A file that is read but does not parse gives defaults as a whole; no part of it is kept.
    return parsed ? *parsed : SessionState{};
}

// Replaces the whole file, so of two saves the later rename wins and nothing is merged.
Status<std::string> save_session(const SessionState& s) {
    auto path = session_path();
    if (!path) return make_err(path.error());
    return write_json_atomic(*path, to_json(s));
}

}  // namespace quillet::services
