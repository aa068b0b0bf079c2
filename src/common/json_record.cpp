/*
 * Turns JSON values into typed C++ values or an error text, without converting between kinds: the
 * string "1" is not read as a number. A record goes through Fields::open first, which checks its
 * outer shape, and then get finds a field by name or position.
 */
#include "common/json_record.h"

namespace quillet::record {

R<std::string> read_string(const json& v) {
    if (!v.is_string()) return make_err(invalid_type(v, "a string"));
    return v.get<std::string>();
}

R<std::optional<std::string>> read_optional_string(const json& v) {
    if (v.is_null()) return std::optional<std::string>{};
    if (!v.is_string()) return make_err(invalid_type(v, "a string"));
    return std::optional<std::string>(v.get<std::string>());
}

R<bool> read_bool(const json& v) {
    if (!v.is_boolean()) return make_err(invalid_type(v, "a boolean"));
    return v.get<bool>();
}

R<std::uint64_t> read_u64(const json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        if (v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
        return make_err("invalid value: " + describe_json_type(v) + ", expected u64");
    }
    return make_err(invalid_type(v, "u64"));
}

R<std::uint32_t> read_u32(const json& v) {
    auto n = read_u64(v);
    // Both error texts of read_u64 end in "u64", so swapping the last three characters names the
    // right type; other endings would break this.
    if (!n) return make_err(std::string(n.error()).replace(n.error().size() - 3, 3, "u32"));
    if (*n > 0xFFFFFFFFull)
        return make_err("invalid value: " + describe_json_type(v) + ", expected u32");
    return static_cast<std::uint32_t>(*n);
}

R<double> read_number(const json& v) {
    if (!v.is_number()) return make_err(invalid_type(v, "f64"));
    return v.get<double>();
}

R<std::vector<std::string>> read_string_list(const json& v) {
    return read_list(v, read_string);
}

R<Fields> Fields::open(const json& v, std::string_view record_name,
                       std::vector<std::string_view> names, std::size_t required) {
    Fields f;
    // Only the address is kept, so `v` must outlive the Fields; the names are views and need the
    // same.
    f.m_value = &v;
    f.m_names = std::move(names);
    if (v.is_object()) return f;
    if (v.is_array()) {
        // With three names and two required, arrays of two or three items pass.
        if (v.size() < required || v.size() > f.m_names.size())
            return make_err("invalid length " + std::to_string(v.size()) + ", expected struct " +
                            std::string(record_name) + " with " + std::to_string(f.m_names.size()) +
                            " elements");
        return f;
    }
    return make_err(invalid_type(v, "struct " + std::string(record_name)));
}

const json* Fields::get(std::size_t i) const {
    // An array may stop before the optional fields, which then count as absent; a null item is
    // present and goes to the reader.
    if (m_value->is_array()) return i < m_value->size() ? &(*m_value)[i] : nullptr;
    auto it = m_value->find(std::string(m_names[i]));
    return it == m_value->end() ? nullptr : &*it;
}

}  // namespace quillet::record
