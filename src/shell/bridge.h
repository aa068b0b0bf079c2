// The page <-> native transport.
//
// Commands: the page posts {cmd: "<name>", args: {...}} on the script message channel
// "quillet" (window.webkit.messageHandlers.quillet.postMessage) and awaits the promise. Only
// calls from the app origin are taken. Each call is answered exactly once: the command hook's
// answer, "command <name> not found" when the hook does not know the name, or a rejection
// when its responder is dropped unanswered.
//
// Events: emit() from any thread queues (name, JSON text); the main thread hands them to
// the page in queue order by calling window.__quilletEvent(name, payloadJson), where
// payloadJson is the JSON text. Events while no app page is shown are dropped.
//
// Answers whose strings are over a megabyte come as {pieced: id, answer, strings}: the
// answer's JSON text with those strings emptied, and per string its path and piece count.
// The page fetches the pieces in order with {cmd: "bridge_piece", args: {id}}, each answered
// with the piece's text.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/command.h"

namespace quillet::shell {

inline constexpr const char* kCommandChannel = "quillet";
inline constexpr const char* kEventFunction = "__quilletEvent";
// The page's call for the next piece of a long answer ({cmd, args: {id}}): see answer_pieces.h.
inline constexpr const char* kPieceCommand = "bridge_piece";

class PieceStore;

class Bridge {
  public:
    using Dispatch = std::function<bool(CommandRequest&&)>;
    using PageCheck = std::function<bool()>;

    // `shows_app` tells whether the view currently shows the app origin.
    Bridge(WebKitWebView* view, WebKitUserContentManager* content, PageCheck shows_app,
           Dispatch dispatch);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Any thread. Delivery is asynchronous; order is kept per emitting thread.
    void emit(std::string name, std::string json_text);
    // Main thread: stop delivering events (the view is going away).
    void close();

  private:
    struct EventQueue;
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    void handle(JSCValue* value, WebKitScriptMessageReply* reply);
    void take_piece(const nlohmann::json& message, JSCValue* value,
                    WebKitScriptMessageReply* reply);

    WebKitUserContentManager* m_content;
    PageCheck m_shows_app;
    Dispatch m_dispatch;
    std::shared_ptr<EventQueue> m_events;
    std::shared_ptr<PieceStore> m_pieces;  // shared with the answers in flight
    gulong m_handler = 0;
};

}  // namespace quillet::shell
