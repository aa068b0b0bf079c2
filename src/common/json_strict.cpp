/*
 * Parses JSON text through nlohmann's SAX interface into a DOM, so that repeated keys can be
 * refused while parsing. The parser calls StrictBuilder as it meets tokens; place stores a value
 * at the root, at the end of the open array or under the pending key, and a false return stops the
 * parse. The first failure text is kept in the builder for parse_strict_json to return.
 */
#include "common/json_strict.h"

#include <vector>

#include "leaf/utf8.h"

namespace quillet {
namespace {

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
        // The pointer stays valid while on the stack: a parent array gets no further item until
        // this container is closed and popped.
        m_stack.push_back(slot);
        return true;
    }
    bool key(std::string& k) {
        json* obj = m_stack.back();
        if (obj->contains(k)) return fail("duplicate field `" + k + "`");
        // Inserts a null now and remembers its place; the value event that follows fills it.
        // Object nodes do not move, and a nested object may reuse m_key_slot because the outer
        // object's next value comes after a key of its own.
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

Result<nlohmann::json, std::string> parse_strict_json(std::string_view text) {
    // Checked here because the parser would silently skip a byte order mark.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        return make_err(std::string("byte order mark not allowed"));
    if (!leaf::utf8::is_valid(text))
        return make_err(std::string("stream did not contain valid UTF-8"));
    nlohmann::json root;
    StrictBuilder builder(root);
    bool ok = false;
    try {
        // The last argument makes the parser refuse anything but white space after the value: "1
        // 2" fails.
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                       nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& e) {
        return make_err(std::string(e.what()));
    }
    if (!ok)
        return make_err(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    return root;
}

}  // namespace quillet
