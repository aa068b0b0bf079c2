"""The framework's threading, through shell_probe: events from many threads keep their
per-thread order; answers from workers arrive; every call is answered exactly once."""

from harness import check, wait_until

BINARY = "probe"


def test_events_keep_their_order_per_thread(app):
    app.clear_records()
    status, value = app.invoke("emit_burst", {"threads": 4, "count": 300})
    check((status, value) == ("ok", 1200), f"{status} {value}")
    total = 1200 + 300  # and 300 from the main thread
    wait_until(lambda: app.script("return window.__events.length") >= total, timeout=20,
               what=f"{total} events")
    events = app.events()
    check(len(events) == total, f"{len(events)} events")
    by_thread = {}
    for e in events:
        check(e["name"] == "probe:burst", f"{e}")
        t, i = e["payload"]
        by_thread.setdefault(t, []).append(i)
    check(sorted(by_thread) == [-1, 0, 1, 2, 3], f"threads {sorted(by_thread)}")
    for t, seq in by_thread.items():
        check(seq == list(range(300)), f"thread {t} out of order: {seq[:20]}...")


def test_answers_from_workers_and_dropped_calls(app):
    cases = [
        ("answer_from_worker", {"x": [1, "ü", None]}, ("ok", {"x": [1, "ü", None]})),
        ("reject_from_worker", {}, ("error", "rejected on a worker")),
        ("drop_on_worker", {}, ("error", "command drop_on_worker was not answered")),
        ("drop_now", {}, ("error", "command drop_now was not answered")),
        ("answer_twice", {}, ("ok", "first")),
        ("unknown_after_drop", {}, ("error", "command unknown_after_drop not found")),
        ("emit_bad_name", {}, ("ok", True)),
    ]
    for name, args, expected in cases:
        got = app.invoke(name, args)
        check(got == expected, f"{name}: {got} != {expected}")
