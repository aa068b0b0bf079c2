/*
 * Reads the variant m_v by position, so kind() and the accessors all depend on the order of its
 * alternatives and must change together with it.
 */
#include "model/backend.h"

namespace leafscan {

Operand::Kind Operand::kind() const {
    switch (m_v.index()) {
        case 1:
            return Kind::Integer;
        case 2:
            return Kind::Real;
        case 3:
            return Kind::Name;
        case 4:
            return Kind::String;
        case 5:
            return Kind::Array;
        default:
            return Kind::Other;
    }
}

std::optional<float> Operand::as_number() const {
    // A float holds integers exactly only up to 2^24: 16777217 comes back as 16777216.
    if (const auto* i = std::get_if<1>(&m_v)) return static_cast<float>(*i);
    if (const auto* r = std::get_if<2>(&m_v)) return *r;
    return std::nullopt;
}

const std::string* Operand::as_name() const {
    const auto* n = std::get_if<3>(&m_v);
    // The pointer leads into this operand and lasts no longer than its value.
    return n ? &n->bytes : nullptr;
}

const std::string* Operand::as_string() const {
    const auto* s = std::get_if<4>(&m_v);
    return s ? &s->bytes : nullptr;
}

}  // namespace leafscan
