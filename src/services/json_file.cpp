/*
 * Saves state files by filling a temporary sibling and renaming it over the target, and parses
 * JSON more strictly than the library does by default. A save runs under a mutex picked by the
 * target's path, from creating the parent directories to the rename, so savers of one path within
 * the process take turns. Parsing feeds the text's events to a builder that hangs each value in
 * the tree and stops at a repeated key.
 */
#include "services/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "leaf/utf8.h"
#include "services/error.h"
#include "services/path_util.h"
#include "services/safe_io.h"

namespace quillet::services {
namespace {

// Normalising the path first lets two spellings, such as "a/./s.json" and "a/s.json", share one
// mutex. Entries stay in the registry until exit, so a path keeps its mutex; the registry's own
// lock covers the lookup only, not the write.
std::shared_ptr<std::mutex> mutex_for(const std::string& path) {
    static std::mutex registry_mutex;
    static std::unordered_map<std::string, std::shared_ptr<std::mutex>> registry;
    std::lock_guard lock(registry_mutex);
    auto& slot = registry[paths::lexically_normal(path)];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

// Recurses up to the nearest existing directory, then creates the missing ones on the way back. An
// empty path counts as present.
int make_dirs(const std::string& dir) {
    if (dir.empty()) return 0;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (auto parent = paths::parent(dir)) {
        if (int err = make_dirs(*parent)) return err;
    }
    // EEXIST is no failure: another thread or process may have made the directory since the stat.
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    return 0;
}

// Builds a DOM like nlohmann's own SAX DOM builder but refuses a key seen twice.
class StrictBuilder {
  public:
    using json = nlohmann::json;
    explicit StrictBuilder(json& root) : m_root(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(json::number_integer_t v) { return put(v); }
    bool number_unsigned(json::number_unsigned_t v) { return put(v); }
    bool number_float(json::number_float_t v, const std::string&) { return put(v); }
    bool string(std::string& v) { return put(std::move(v)); }
    bool binary(json::binary_t&) { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) {
        json* slot = place(json::object());
        if (!slot) return false;
        m_stack.push_back(slot);
        return true;
    }
    // Puts a null under the new key at once and remembers its slot, which the next value fills. In
    // {"a":1,"a":2} the second "a" is already present, so parsing ends with an error instead of
    // keeping one of the values.
    bool key(std::string& k) {
        json* obj = m_stack.back();
        if (obj->contains(k)) return fail("duplicate field `" + k + "`");
        m_key_slot = &(*obj)[k];
        return true;
    }
    bool end_object() {
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        json* slot = place(json::array());
        if (!slot) return false;
        m_stack.push_back(slot);
        return true;
    }
    bool end_array() {
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        return fail(e.what());
    }

    const std::string& error() const { return m_error; }

  private:
    // The pointers on the stack stay valid because an array grows only while it is the innermost
    // open container: in [[1],[2]] the first inner array is popped before the outer one takes its
    // second element, which may move the first.
    json* place(json v) {
        if (m_stack.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        json* top = m_stack.back();
        if (top->is_array()) {
            top->push_back(std::move(v));
            return &top->back();
        }
        *m_key_slot = std::move(v);
        return m_key_slot;
    }
    template <class V>
    bool put(V&& v) {
        return place(json(std::forward<V>(v))) != nullptr;
    }
    // Returning false makes the parser stop; the first message is the one kept.
    bool fail(std::string text) {
        if (m_error.empty()) m_error = std::move(text);
        return false;
    }

    json& m_root;
    std::vector<json*> m_stack;
    json* m_key_slot = nullptr;
    std::string m_error;
};

}  // namespace

// Non-ASCII text is written as it is, and invalid UTF-8 becomes U+FFFD instead of making dump
// throw.
std::string pretty_json(const nlohmann::ordered_json& record) {
    return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Only the last extension is dropped, so "a.b.txt" gives "a.b.json.tmp"; a leading dot starts no
// extension, so ".x" gives ".x.json.tmp".
std::string temp_path_for(const std::string& path) {
    auto name = paths::file_name(path).value_or("");
    std::size_t dot = name.rfind('.');
    std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    std::string tmp_name = stem + ".json.tmp";
    auto parent = paths::parent(path);
    return parent && !parent->empty() ? paths::join(*parent, tmp_name) : tmp_name;
}

Status<std::string> write_json_atomic(const std::string& path,
                                      const nlohmann::ordered_json& record) {
    return write_text_atomic(path, pretty_json(record), 0666);
}

Status<std::string> write_text_atomic(const std::string& path, std::string_view text,
                                      unsigned mode) {
    if (paths::has_nul(path)) return make_err(os_error_text(EINVAL));
    auto lock_holder = mutex_for(path);
    std::lock_guard lock(*lock_holder);
    if (auto parent = paths::parent(path)) {
        if (int err = make_dirs(*parent)) return make_err(os_error_text(err));
    }
    const std::string tmp = temp_path_for(path);
    // O_TRUNC empties a leftover temporary file, and O_NOFOLLOW turns a symbolic link under that
    // name into an error. Mode 0600 has no group or other bits, so it is set again below; with
    // 0666 that step is skipped and the umask's result stands.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                    static_cast<mode_t>(mode));
    if (fd < 0) return make_err(os_error_text(errno));
    // A temporary file left by an earlier run keeps its old bits unless they are set again.
    int err = (mode & 0077) == 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0 ? errno : 0;
    if (!err) err = write_all(fd, text);
    // Synced before the rename, since otherwise a crash could leave the target's name on a file
    // whose data never reached the disk.
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) return make_err(os_error_text(err));
    if (::rename(tmp.c_str(), path.c_str()) != 0) return make_err(os_error_text(errno));
    return ok_unit;
}

Result<nlohmann::json, std::string> parse_strict(std::string_view text) {
    // The library would skip a byte order mark silently, so it has to be refused before parsing.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        return make_err(std::string("byte order mark not allowed"));
    if (!leaf::utf8::is_valid(text)) return make_err(std::string(kInvalidUtf8));
    nlohmann::json root;
    StrictBuilder builder(root);
    bool ok = false;
    try {
        // The final true demands the end of input after the value, so "1 2" fails.
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                       nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& e) {
        return make_err(std::string(e.what()));
    }
    if (!ok)
        return make_err(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    return root;
}

Result<std::string, std::string> read_state_file(const std::string& path) {
    // Caps the read at 64 MiB; a larger file is reported as unreadable, like any other read
    // failure.
    auto bytes = read_regular_file(path, 64ull << 20);
    if (!bytes) return make_err(std::string("unreadable"));
    if (!leaf::utf8::is_valid(*bytes)) return make_err(std::string(kInvalidUtf8));
    return std::move(bytes).value();
}

}  // namespace quillet::services
