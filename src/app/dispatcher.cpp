#include "app/dispatcher.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "common/log.h"

namespace quillet::app {

std::string arg_error_text(std::string_view key, std::string_view command,
                           std::string_view reason) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return out;
}

Result<std::string, std::string> ArgKind<std::string>::read(const json& v) {
    if (!v.is_string()) return make_err(invalid_type(v, "a string"));
    return v.get<std::string>();
}

Result<bool, std::string> ArgKind<bool>::read(const json& v) {
    if (!v.is_boolean()) return make_err(invalid_type(v, "a boolean"));
    return v.get<bool>();
}

Result<std::vector<std::string>, std::string> ArgKind<std::vector<std::string>>::read(
    const json& v) {
    if (!v.is_array()) return make_err(invalid_type(v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        if (!item.is_string()) return make_err(invalid_type(item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

void answer(shell::Responder& responder, const std::function<AppResult<json>()>& body) {
    try {
        auto result = body();
        if (result.ok())
            responder.resolve(result.value());
        else
            responder.reject(result.error().display());
    } catch (const std::exception& e) {
        QLOG_ERROR("quillet::commands", "command failed unexpectedly: {}", e.what());
        responder.reject(std::string("Internal error: ") + e.what());
    } catch (...) {
        responder.reject("Internal error");
    }
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : m_entries) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

bool invoke_handler(const CommandTable& table, Ctx ctx, shell::CommandRequest&& request) {
    const CommandTable::Entry* entry = table.find(request.name);
    if (!entry) return false;
    if (entry->runs == Runs::Main) {
        entry->call(ctx, std::move(request));
        return true;
    }
    auto shared = std::make_shared<shell::CommandRequest>(std::move(request));
    ctx.app.spawn([entry, ctx, shared]() mutable { entry->call(ctx, std::move(*shared)); });
    return true;
}

bool invoke_handler(Ctx ctx, shell::CommandRequest&& request) {
    return invoke_handler(command_table(), ctx, std::move(request));
}

}  // namespace quillet::app
