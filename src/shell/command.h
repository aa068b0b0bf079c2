// A command call from the page, as the shell hands it to the command hook.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace quillet::shell {

// Answers one call. Exactly one of resolve/reject takes effect; later calls are ignored.
// A responder destroyed unanswered rejects the call. Thread-safe: may be answered from a
// worker thread (the shell marshals the answer to the main thread).
class Responder {
  public:
    virtual ~Responder() = default;
    virtual void resolve(const nlohmann::json& value) = 0;
    // Resolves with a value already written as compact JSON text (what dump() would give);
    // the bridge sends it on as it is.
    virtual void resolve_text(std::string json_text) { resolve(nlohmann::json::parse(json_text)); }
    virtual void reject(const std::string& message) = 0;
};

struct CommandRequest {
    std::string name;
    // The arguments object as sent by the page. When the page sent raw bytes instead of
    // JSON, `args_are_bytes` is set and `args` is null.
    nlohmann::json args = nlohmann::json::object();
    bool args_are_bytes = false;
    std::unique_ptr<Responder> responder;
};

}  // namespace quillet::shell
