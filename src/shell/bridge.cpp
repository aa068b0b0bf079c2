/*
 * Carries commands from the page to the dispatch hook and events from native code back to the
 * page. handle() vets a message and wraps its reply in a ReplyState; the hook receives a
 * ReplyResponder, whose answer or destruction settles that state, and the first settlement wins
 * and runs on the main thread. Long strings go to a PieceStore shared by the bridge and the
 * pending answers, and take_piece() hands them out without involving the hook. Events wait in a
 * mutex-guarded queue that is drained on the main thread; close() ends delivery, while callbacks
 * already posted keep the queue alive.
 */
#include "shell/bridge.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/json_strict.h"
#include "common/log.h"
#include "shell/answer_pieces.h"
#include "shell/main_thread.h"

namespace quillet::shell {

// Pieces of long answers waiting for the page to fetch them; main thread only. An answer the
// page stops fetching (it was reloaded) is dropped a minute after its last piece was taken.
class PieceStore {
  public:
    // Pruning happens here, not on a timer, so abandoned answers stay in memory until the next
    // long answer is added. Ids start at 1 and count up, so a late fetch with an old id does not
    // reach a newer answer.
    std::uint64_t add(std::deque<std::string> pieces) {
        prune();
        std::uint64_t id = m_next++;
        m_entries[id] = {std::move(pieces), g_get_monotonic_time()};
        return id;
    }

    // Pieces leave from the front, so the page needs no index. With three pieces, the third call
    // also erases the entry, and a fourth gets nullopt, just as an unknown id does.
    std::optional<std::string> take(std::uint64_t id) {
        auto it = m_entries.find(id);
        if (it == m_entries.end() || it->second.pieces.empty()) return std::nullopt;
        std::string piece = std::move(it->second.pieces.front());
        it->second.pieces.pop_front();
        it->second.touched = g_get_monotonic_time();
        if (it->second.pieces.empty()) m_entries.erase(it);
        return piece;
    }

  private:
    static constexpr gint64 kKeepUs = 60 * G_USEC_PER_SEC;
    struct Entry {
        std::deque<std::string> pieces;
        gint64 touched = 0;
    };
    void prune() {
        gint64 now = g_get_monotonic_time();
        std::erase_if(m_entries, [now](const auto& e) { return now - e.second.touched > kKeepUs; });
    }
    std::map<std::uint64_t, Entry> m_entries;
    std::uint64_t m_next = 1;
};

namespace {

constexpr const char* kLogTarget = "quillet::shell::bridge";

// Compact single-line JSON. Invalid UTF-8 is replaced, where the library's default handler would
// throw in the middle of answering.
std::string dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One call's answer channel. The reply and its JS context are touched on the main thread
// only; answer() may come from any thread.
class ReplyState : public std::enable_shared_from_this<ReplyState> {
  public:
    ReplyState(std::string name, WebKitScriptMessageReply* reply, JSCContext* context,
               std::shared_ptr<PieceStore> pieces)
        : m_name(std::move(name)),
          m_reply(reply),
          m_context(context),
          m_pieces(std::move(pieces)) {}
    ~ReplyState() {
        // Only reached unanswered when the main loop never ran the answer.
        if (m_reply) webkit_script_message_reply_unref(m_reply);
        if (m_context) g_object_unref(m_context);
    }

    const std::string& name() const { return m_name; }

    bool answered() const { return m_answered.load(); }

    void answer(bool ok, std::string text) {
        settle([ok, text = std::move(text)](ReplyState&, WebKitScriptMessageReply* reply,
                                            JSCContext* context) {
            if (!ok) {
                webkit_script_message_reply_return_error_message(reply, text.c_str());
                return;
            }
            // The answer travels as its JSON text, which the page parses: handing over one
            // string is far cheaper than building and copying a large object graph.
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        });
    }

    // An answer with long strings: the page gets {pieced: id, answer: JSON text, strings} and
    // fetches the strings' pieces with kPieceCommand.
    void answer_pieced(PiecedAnswer pieced) {
        // The pieces are stored inside the main-thread step, both because PieceStore has no lock
        // and because an answer that loses to an earlier one must leave nothing behind in the
        // store.
        settle([pieced = std::move(pieced)](ReplyState& self, WebKitScriptMessageReply* reply,
                                            JSCContext* context) mutable {
            nlohmann::json head = {{"pieced", self.m_pieces->add(std::move(pieced.pieces))},
                                   {"answer", std::move(pieced.text)},
                                   {"strings", std::move(pieced.strings)}};
            JSCValue* value = jsc_value_new_from_json(context, dump(head).c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        });
    }

    // A responder dropped unanswered: rejected now, or after dispatch when the hook is
    // still running (its "not found" answer takes precedence).
    void dropped() {
        std::lock_guard lock(m_mutex);
        // During dispatch the drop is just noted, since the hook's return value is not known yet;
        // end_dispatch() reports the note to handle().
        if (m_in_dispatch) {
            m_dropped = true;
            return;
        }
        answer(false, "command " + m_name + " was not answered");
    }
    void begin_dispatch() {
        std::lock_guard lock(m_mutex);
        m_in_dispatch = true;
    }
    // Returns true when a responder was dropped unanswered during dispatch.
    bool end_dispatch() {
        // Clearing the flag and reading the note under one lock leaves no gap: a drop on another
        // thread comes either before this, and is returned here, or after it, and answers by
        // itself.
        std::lock_guard lock(m_mutex);
        m_in_dispatch = false;
        return m_dropped;
    }

  private:
    // The first answer only: `reply_with(self, reply, context)` runs on the main thread, then
    // the reply and its context are let go.
    template <typename ReplyWith>
    void settle(ReplyWith reply_with) {
        // The atomic exchange picks one winner among racing threads; later answers return without
        // effect, which lets handle() send its fallback answers without checking first.
        if (m_answered.exchange(true)) return;
        run_on_main([self = shared_from_this(), reply_with = std::move(reply_with)]() mutable {
            // The pointers are taken out of the state before use, so its destructor finds null and
            // does not release them a second time.
            WebKitScriptMessageReply* reply = std::exchange(self->m_reply, nullptr);
            JSCContext* context = std::exchange(self->m_context, nullptr);
            if (!reply) return;
            reply_with(*self, reply, context);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    std::string m_name;
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
    std::shared_ptr<PieceStore> m_pieces;
    std::atomic<bool> m_answered{false};
    std::mutex m_mutex;
    bool m_in_dispatch = false;
    bool m_dropped = false;
};

class ReplyResponder final : public Responder {
  public:
    explicit ReplyResponder(std::shared_ptr<ReplyState> state) : m_state(std::move(state)) {}
    ~ReplyResponder() override {
        if (!m_state->answered()) m_state->dropped();
    }
    void resolve(const nlohmann::json& value) override {
        if (auto pieced = split_long_strings(value))
            m_state->answer_pieced(std::move(*pieced));
        else
            m_state->answer(true, dump(value));
    }
    void resolve_text(std::string json_text) override {
        m_state->answer(true, std::move(json_text));
    }
    void reject(const std::string& message) override { m_state->answer(false, message); }

  private:
    std::shared_ptr<ReplyState> m_state;
};

}  // namespace

struct Bridge::EventQueue : std::enable_shared_from_this<Bridge::EventQueue> {
    struct Event {
        std::string name;
        std::string json;
    };

    WebKitWebView* view = nullptr;  // main thread only; null once closed
    PageCheck shows_app;
    std::atomic<bool> closed{false};
    std::mutex mutex;
    std::deque<Event> queue;
    // True while a posted flush has yet to start. A burst of pushes from other threads shares that
    // one callback.
    bool scheduled = false;

    void push(std::string name, std::string json) {
        if (closed.load()) return;
        bool main = is_main_thread();
        {
            std::lock_guard lock(mutex);
            queue.push_back({std::move(name), std::move(json)});
            // A main-thread push flushes directly below, and that also drains what other threads
            // queued earlier, so queue order holds; a flush already posted may then find nothing.
            if (!main && !scheduled) {
                scheduled = true;
                post_to_main([self = shared_from_this()] {
                    {
                        std::lock_guard lock(self->mutex);
                        // Reset before flushing: an event pushed while flush() runs then posts a
                        // callback of its own and cannot be stranded behind a flag that is still
                        // set.
                        self->scheduled = false;
                    }
                    self->flush();
                });
            }
        }
        if (main) flush();
    }

    void flush() {
        while (true) {
            // The lock covers the pop but not the delivery, so other threads can push while the
            // page call is being made, and shows_app() runs without the mutex held.
            Event e;
            {
                std::lock_guard lock(mutex);
                if (queue.empty()) return;
                e = std::move(queue.front());
                queue.pop_front();
            }
            deliver(e);
        }
    }

    void deliver(const Event& e) {
        // The view is tested first, so after close() the page check is not called; events still
        // queued then are taken out and dropped.
        if (!view || !shows_app()) return;
        GVariantBuilder args;
        // Name and payload go in as function arguments, not spliced into the script, so quotes or
        // line breaks in the JSON need no escaping.
        g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(e.name.c_str()));
        g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(e.json.c_str()));
        static const char* const kBody =
            "const f = window.__quilletEvent; if (typeof f === 'function') f(name, payload);";
        webkit_web_view_call_async_javascript_function(view, kBody, -1,
                                                       g_variant_builder_end(&args), nullptr,
                                                       nullptr, nullptr, on_delivered, nullptr);
    }

    static void on_delivered(GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) {
            QLOG_DEBUG(kLogTarget, "event not delivered: {}", error->message);
            g_error_free(error);
        }
    }
};

Bridge::Bridge(WebKitWebView* view, WebKitUserContentManager* content, PageCheck shows_app,
               Dispatch dispatch)
    : m_content(content),
      m_shows_app(std::move(shows_app)),
      m_dispatch(std::move(dispatch)),
      m_events(std::make_shared<EventQueue>()),
      m_pieces(std::make_shared<PieceStore>()) {
    m_events->view = view;
    m_events->shows_app = m_shows_app;
    // Connected before the channel is registered, so no message can arrive without a listener. The
    // detail after "::" must match kCommandChannel.
    m_handler = g_signal_connect(content, "script-message-with-reply-received::quillet",
                                 G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kCommandChannel,
                                                                           nullptr);
}

Bridge::~Bridge() {
    close();
    g_signal_handler_disconnect(m_content, m_handler);
    webkit_user_content_manager_unregister_script_message_handler(m_content, kCommandChannel);
}

void Bridge::emit(std::string name, std::string json_text) {
    m_events->push(std::move(name), std::move(json_text));
}

void Bridge::close() {
    m_events->closed = true;
    m_events->view = nullptr;
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
    try {
        static_cast<Bridge*>(self)->handle(value, reply);
    } catch (const std::exception& e) {
        QLOG_ERROR(kLogTarget, "command transport failed: {}", e.what());
    }
    return TRUE;
}

void Bridge::handle(JSCValue* value, WebKitScriptMessageReply* reply) {
    if (!m_shows_app()) {
        webkit_script_message_reply_return_error_message(reply,
                                                         "command refused: not the app page");
        return;
    }
    // The page posts {cmd, args} as JSON text; an object is read too (binary arguments).
    const bool is_text = jsc_value_is_string(value);
    if (!is_text && !jsc_value_is_object(value)) {
        webkit_script_message_reply_return_error_message(reply, "invalid command message");
        return;
    }
    // Binary args have to be recognised on the live JS value, because the JSON text made below no
    // longer shows that they were an array buffer or typed array. The hook then gets
    // args_are_bytes with null args.
    bool bytes = false;
    if (!is_text) {
        if (JSCValue* args = jsc_value_object_get_property(value, "args")) {
            bytes = jsc_value_is_array_buffer(args) || jsc_value_is_typed_array(args);
            g_object_unref(args);
        }
    }
    // Stays null when the text cannot be read or parsed, and the object test below turns that into
    // "invalid command message".
    nlohmann::json message;
    if (char* text = is_text ? jsc_value_to_string(value) : jsc_value_to_json(value, 0)) {
        // Strict: a key given twice in one object is refused, not settled by its last value.
        if (auto parsed = parse_strict_json(text)) message = std::move(parsed).value();
        g_free(text);
    }
    auto cmd = message.is_object() ? message.find("cmd") : message.end();
    if (!message.is_object() || cmd == message.end() || !cmd->is_string()) {
        webkit_script_message_reply_return_error_message(reply, "invalid command message");
        return;
    }

    if (*cmd == kPieceCommand) {
        take_piece(message, value, reply);
        return;
    }

    CommandRequest request;
    request.name = cmd->get<std::string>();
    QLOG_TRACE(kLogTarget, "command {} received", request.name);
    if (bytes) {
        request.args = nullptr;
        request.args_are_bytes = true;
    } else if (auto args = message.find("args"); args != message.end()) {
        request.args = std::move(*args);
    }
    // Both objects are borrowed from the signal, so each gets a reference of its own: the answer
    // may come after this handler has returned.
    auto state = std::make_shared<ReplyState>(
        request.name, webkit_script_message_reply_ref(reply),
        JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), m_pieces);
    request.responder = std::make_unique<ReplyResponder>(state);

    // For an unknown command, the hook may destroy the request and return false: the drop is noted
    // and the page reads "not found". If the hook returns true without taking the responder, the
    // local request destroys it when this function ends, and the page reads "was not answered".
    state->begin_dispatch();
    bool found = false;
    try {
        found = m_dispatch(std::move(request));
    } catch (const std::exception& e) {
        QLOG_ERROR(kLogTarget, "command {} failed: {}", state->name(), e.what());
        found = true;
        state->answer(false, "command " + state->name() + " failed");
    }
    bool dropped = state->end_dispatch();
    if (!found) {
        state->answer(false, "command " + state->name() + " not found");
    } else if (dropped) {
        state->answer(false, "command " + state->name() + " was not answered");
    }
}

void Bridge::take_piece(const nlohmann::json& message, JSCValue* value,
                        WebKitScriptMessageReply* reply) {
    const auto args = message.value("args", nlohmann::json());
    const auto id = args.is_object() ? args.value("id", nlohmann::json()) : nlohmann::json();
    std::optional<std::string> piece;
    // The parser stores non-negative integers as unsigned, so ids such as -1, 1.5 or "3" fail this
    // test and end as "not found".
    if (id.is_number_unsigned()) piece = m_pieces->take(id.get<std::uint64_t>());
    if (!piece) {
        webkit_script_message_reply_return_error_message(reply, "answer piece not found");
        return;
    }
    // Handed over as the text itself: no JSON to parse, NUL-safe.
    GBytes* bytes = g_bytes_new(piece->data(), piece->size());
    JSCValue* text = jsc_value_new_string_from_bytes(jsc_value_get_context(value), bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply, text);
    g_object_unref(text);
}

}  // namespace quillet::shell
