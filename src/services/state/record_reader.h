// A small typed reader over a parsed JSON value for the state records: exact keys, unknown
// keys skipped, the object form or the positional array form. Error texts follow the JSON
// reader's style ("missing field `x`", "invalid type: ..., expected a string").
#pragma once

#include "common/json_kind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace quillet::services::record {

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

  private:
    const json* m_value = nullptr;
    std::vector<std::string_view> m_names;
};

}  // namespace quillet::services::record
