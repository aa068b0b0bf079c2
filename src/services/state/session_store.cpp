#include "services/state/session_store.h"

#include "common/log.h"
#include "services/state/app_data_dir.h"
#include "services/state/json_file.h"
#include "services/fs/path_util.h"
#include "services/state/record_reader.h"

namespace quillet::services {
namespace {

constexpr const char* kLogTarget = "quillet::services::session_store";
using record::Fields;
using record::json;
template <class T>
using R = record::R<T>;

R<TabInfo> tab_from_json(const json& v) {
    auto f = Fields::open(v, "TabInfo", {"filePath", "scrollTop", "preview"}, 2);
    if (!f) return make_err(f.error());
    TabInfo t;
    const json* p = f->get(0);
    if (!p) return make_err(f->missing(0));
    auto path = record::read_string(*p);
    if (!path) return make_err(path.error());
    t.file_path = std::move(path).value();
    const json* s = f->get(1);
    if (!s) return make_err(f->missing(1));
    auto top = record::read_number(*s);
    if (!top) return make_err(top.error());
    t.scroll_top = *top;
    if (const json* p = f->get(2)) {
        auto preview = record::read_bool(*p);
        if (!preview) return make_err(preview.error());
        t.preview = *preview;
    }
    return t;
}

R<GistTabInfo> gist_tab_from_json(const json& v) {
    auto f = Fields::open(v, "GistTabInfo", {"gistId", "filename", "scrollTop"}, 3);
    if (!f) return make_err(f.error());
    GistTabInfo t;
    for (std::size_t i = 0; i < 2; ++i) {
        const json* p = f->get(i);
        if (!p) return make_err(f->missing(i));
        auto s = record::read_string(*p);
        if (!s) return make_err(s.error());
        (i == 0 ? t.gist_id : t.filename) = std::move(s).value();
    }
    const json* s = f->get(2);
    if (!s) return make_err(f->missing(2));
    auto top = record::read_number(*s);
    if (!top) return make_err(top.error());
    t.scroll_top = *top;
    return t;
}

template <class T, class F>
R<std::vector<T>> read_list(const json& v, F&& read_one) {
    if (!v.is_array()) return make_err(record::invalid_type(v, "a sequence"));
    std::vector<T> out;
    for (const auto& item : v) {
        auto r = read_one(item);
        if (!r) return make_err(r.error());
        out.push_back(std::move(r).value());
    }
    return out;
}

}  // namespace

nlohmann::ordered_json to_json(const SessionState& s) {
    using oj = nlohmann::ordered_json;
    oj j = oj::object();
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
    auto f =
        Fields::open(v, "SessionState",
                     {"lastFolder", "lastFile", "viewMode", "expandedDirs", "sidebarMode",
                      "flatSortOrder", "openTabs", "activeTabIndex", "sidebarSource",
                      "gistExpandedIds", "openGistTabs", "activeGistTabIndex", "showEmptyFolders"},
                     6);
    if (!f) return make_err(f.error());
    SessionState s;
    // Each step reads one field: absent -> default or "missing field", present -> typed read.
    std::string error;
    auto field = [&](std::size_t i, bool required, auto&& assign) {
        if (!error.empty()) return;
        const json* p = f->get(i);
        if (!p) {
            if (required) error = f->missing(i);
            return;
        }
        if (auto e = assign(*p)) error = *e;
    };
    auto assign_to = [](auto& slot, auto&& reader) {
        return [&slot, reader](const json& p) -> std::optional<std::string> {
            auto r = reader(p);
            if (!r) return r.error();
            slot = std::move(r).value();
            return std::nullopt;
        };
    };
    field(0, false, assign_to(s.last_folder, record::read_optional_string));
    field(1, false, assign_to(s.last_file, record::read_optional_string));
    field(2, true, assign_to(s.view_mode, record::read_string));
    field(3, true, assign_to(s.expanded_dirs, record::read_string_list));
    field(4, true, assign_to(s.sidebar_mode, record::read_string));
    field(5, true, assign_to(s.flat_sort_order, record::read_string));
    field(6, false, assign_to(s.open_tabs, [](const json& p) {
              return read_list<TabInfo>(p, tab_from_json);
          }));
    field(7, false, assign_to(s.active_tab_index, record::read_u64));
    field(8, false, assign_to(s.sidebar_source, record::read_string));
    field(9, false, assign_to(s.gist_expanded_ids, record::read_string_list));
    field(10, false, assign_to(s.open_gist_tabs, [](const json& p) {
              return read_list<GistTabInfo>(p, gist_tab_from_json);
          }));
    field(11, false, assign_to(s.active_gist_tab_index, record::read_u64));
    field(12, false, assign_to(s.show_empty_folders, record::read_bool));
    if (!error.empty()) return make_err(error);
    return s;
}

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
    auto text =
        path ? read_state_file(*path) : Result<std::string, std::string>(make_err(path.error()));
    if (!text) {
        QLOG_DEBUG(kLogTarget, "No session file found, using defaults");
        return SessionState{};
    }
    auto parsed = parse_session(*text);
    return parsed ? *parsed : SessionState{};
}

Status<std::string> save_session(const SessionState& s) {
    auto path = session_path();
    if (!path) return make_err(path.error());
    return write_json_atomic(*path, to_json(s));
}

}  // namespace quillet::services
