#include "shell/answer_pieces.h"

#include <glib.h>

#include <algorithm>

namespace quillet::shell {

namespace {

using nlohmann::json;

bool has_long_string(const json& value, std::size_t limit) {
    if (value.is_string()) return value.get_ref<const std::string&>().size() > limit;
    if (value.is_structured())
        return std::any_of(value.begin(), value.end(),
                           [limit](const json& v) { return has_long_string(v, limit); });
    return false;
}

void take_long_strings(json& value, json& path, std::size_t limit, PiecedAnswer& out) {
    if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        // Text that is not valid UTF-8 (or holds NUL) stays in the answer's JSON text, whose
        // writer stands in for bad bytes; pieces are handed over as UTF-8 as they are.
        if (text.size() <= limit || !g_utf8_validate(text.data(), text.size(), nullptr)) return;
        auto pieces = split_utf8(text, limit);
        out.strings.push_back({{"path", path}, {"pieces", pieces.size()}});
        for (auto& piece : pieces) out.pieces.push_back(std::move(piece));
        value = "";
    } else if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            path.push_back(key);
            take_long_strings(member, path, limit, out);
            path.erase(path.size() - 1);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            path.push_back(i);
            take_long_strings(value[i], path, limit, out);
            path.erase(path.size() - 1);
        }
    }
}

}  // namespace

std::vector<std::string> split_utf8(std::string_view text, std::size_t max_bytes) {
    max_bytes = std::max<std::size_t>(max_bytes, 4);
    std::vector<std::string> pieces;
    while (!text.empty()) {
        std::size_t end = std::min(max_bytes, text.size());
        // Back off over continuation bytes so the cut falls before a character's first byte.
        if (end < text.size()) {
            std::size_t cut = end;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            if (cut > 0) end = cut;
        }
        pieces.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return pieces;
}

std::optional<PiecedAnswer> split_long_strings(const json& answer, std::size_t piece_bytes) {
    if (!has_long_string(answer, piece_bytes)) return std::nullopt;
    PiecedAnswer out;
    json copy = answer;
    json path = json::array();
    take_long_strings(copy, path, piece_bytes, out);
    if (out.pieces.empty()) return std::nullopt;  // its long strings were not UTF-8
    out.text = copy.dump(-1, ' ', false, json::error_handler_t::replace);
    return out;
}

}  // namespace quillet::shell
