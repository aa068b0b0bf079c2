// A small typed reader over a parsed JSON value, for command arguments and the state
// records: exact keys, unknown keys skipped, the object form or the positional array form.
// Error texts follow the JSON reader's style ("missing field `x`", "invalid type: ...,
// expected a string").
#pragma once

#include "common/json_kind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace quillet::record {

using json = nlohmann::json;
template <class T>
using R = Result<T, std::string>;

using quillet::describe_json_type;
using quillet::invalid_type;

R<std::string> read_string(const json& v);
R<std::optional<std::string>> read_optional_string(const json& v);
R<bool> read_bool(const json& v);
R<std::uint32_t> read_u32(const json& v);
R<std::uint64_t> read_u64(const json& v);
R<double> read_number(const json& v);
R<std::vector<std::string>> read_string_list(const json& v);

// A sequence whose items `read_one` reads; the first failing item's error is the answer.
template <class F, class T = typename std::invoke_result_t<F&, const json&>::value_type>
R<std::vector<T>> read_list(const json& v, F&& read_one) {
    if (!v.is_array()) return make_err(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        auto r = read_one(item);
        if (!r) return make_err(std::move(r).error());
        out.push_back(std::move(r).value());
    }
    return out;
}

// Field access on the object or array form of a record.
class Fields {
  public:
    // `names` in record order; `required` is the number of leading fields an array must hold.
    static R<Fields> open(const json& v, std::string_view record_name,
                          std::vector<std::string_view> names, std::size_t required);
    // The value of field i, or nullptr when absent.
    const json* get(std::size_t i) const;
    std::string missing(std::size_t i) const {
        return "missing field `" + std::string(m_names[i]) + "`";
    }

    // Reads field i into `slot` with `read_value`, unless an earlier read failed. An absent
    // field fails with missing(i) when `required` and leaves `slot` as it is otherwise.
    template <class T, class Read>
    Fields& read(std::size_t i, bool required, T& slot, Read&& read_value) {
        if (m_error) return *this;
        const json* p = get(i);
        if (!p) {
            if (required) m_error = missing(i);
            return *this;
        }
        auto r = read_value(*p);
        if (!r)
            m_error = std::move(r).error();
        else
            slot = std::move(r).value();
        return *this;
    }
    // The first failure of read(), if any.
    const std::optional<std::string>& error() const { return m_error; }

  private:
    const json* m_value = nullptr;
    std::vector<std::string_view> m_names;
    std::optional<std::string> m_error;
};

}  // namespace quillet::record
