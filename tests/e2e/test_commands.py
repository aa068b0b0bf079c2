"""Command transport: JSON answers, argument errors, unknown names, exactly one answer."""

import os

from harness import check


def test_list_fonts_answers_json(app):
    status, value = app.invoke("list_fonts")
    check(status == "ok", f"list_fonts failed: {value}")
    check(isinstance(value, list) and value and all(isinstance(v, str) for v in value),
          f"list_fonts answer: {value!r}")


def test_bad_argument_is_rejected_with_the_argument_error(app):
    cases = [
        ({"enabled": "yes"}, "invalid args `enabled` for command `set_zen_mode`"),
        ({}, "invalid args `enabled` for command `set_zen_mode`"),
        ({"enabled": None}, "invalid args `enabled` for command `set_zen_mode`"),
    ]
    for args, prefix in cases:
        status, value = app.invoke("set_zen_mode", args)
        check(status == "error" and value.startswith(prefix), f"{args}: {status} {value!r}")
    status, value = app.invoke("set_zen_mode", raw_args=True)
    check(status == "error" and value.startswith(cases[0][1]), f"bytes payload: {value!r}")
    # Nothing ran: the window is not in full screen.
    check(app.script("return window.innerHeight < screen.height"), "zen mode was entered")


def test_unknown_command_is_rejected(app):
    for name in ("no_such_command", "List_fonts", "list_fonts ", ""):
        status, value = app.invoke(name)
        check(status == "error" and value == f"command {name} not found",
              f"{name!r}: {status} {value!r}")


def test_malformed_messages_are_rejected(app):
    result = app.script_async("""
        const done = arguments[arguments.length - 1];
        const post = (m) => window.webkit.messageHandlers.quillet.postMessage(m)
            .then((v) => 'resolved ' + JSON.stringify(v), (e) => 'rejected ' + e.message);
        Promise.all([post('list_fonts'), post({cmd: 5}), post({args: {}}), post(null),
                     post('{"cmd": 5}'), post('"list_fonts"'), post('{"cmd": "list_fonts"} x'),
                     post(JSON.stringify({cmd: 'list_fonts', args: {}}))])
            .then(done);""")
    for text in result[:-1]:
        check(text == "rejected invalid command message", f"{result}")
    check(result[-1].startswith('resolved "['), f"JSON text message: {result[-1][:80]}")


def test_many_calls_each_answered_once(app):
    result = app.script_async("""
        const done = arguments[arguments.length - 1];
        const calls = [];
        for (let i = 0; i < 200; i++) {
            calls.push(window.webkit.messageHandlers.quillet.postMessage(
                {cmd: i % 2 ? 'list_fonts' : 'nope', args: {}}).then(() => 'ok', () => 'err'));
        }
        Promise.all(calls).then(done);""")
    check(result.count("ok") == 100 and result.count("err") == 100, f"{result[:10]}")


def test_a_key_given_twice_is_rejected(app):
    settings = ('{"editorFont":"A","previewFont":"B","fontSize":14,"ligatures":false,'
                '"excludePackageDirs":true,"showPlainText":false,"defaultViewMode":"edit",'
                '"theme":"dark"%s}')
    result = app.script_async("""
        const done = arguments[arguments.length - 1];
        const post = (m) => window.webkit.messageHandlers.quillet.postMessage(m)
            .then((v) => 'resolved ' + v, (e) => 'rejected ' + e.message);
        Promise.all(Array.prototype.slice.call(arguments, 0, -1).map(post)).then(done);""",
        '{"cmd":"set_settings","args":{"settings":%s}}' % (settings % ',"theme":"light"'),
        '{"cmd":"list_fonts","cmd":"set_settings","args":{"settings":%s}}' % (settings % ""),
        '{"cmd":"set_settings","args":{"settings":%s}}' % (settings % ""))
    check(result[:2] == ["rejected invalid command message"] * 2, f"{result}")
    check(result[2] == "resolved null", f"the well-formed call: {result[2]}")
    with open(os.path.join(app.data_dir(), "settings.json"), encoding="utf-8") as f:
        check('"theme": "dark"' in f.read(), "settings.json does not hold the well-formed call")
