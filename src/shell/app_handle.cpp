/*
 * Checks an event's name and turns its payload into JSON text before the subclass's emit_json
 * delivers it, so a bad name or payload never reaches delivery.
 */
#include "shell/app_handle.h"

#include <glib.h>

namespace quillet::shell {

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    const char* p = name.data();
    const char* end = p + name.size();
    // Must precede the loop, whose GLib calls require valid UTF-8.
    if (!g_utf8_validate(p, static_cast<gssize>(name.size()), nullptr)) return false;
    while (p < end) {
        gunichar c = g_utf8_get_char(p);
        if (!(g_unichar_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
        p = g_utf8_next_char(p);
    }
    return true;
}

Status<EmitError> AppHandle::emit(std::string_view name, const nlohmann::json& payload) {
    if (!is_valid_event_name(name)) return make_err(EmitError::IllegalName);
    std::string text;
    try {
        // dump() throws on a string that is not valid UTF-8.
        text = payload.dump();
    } catch (const nlohmann::json::exception&) {
        return make_err(EmitError::Serialize);
    }
    return emit_json(name, std::move(text));
}

}  // namespace quillet::shell
