import { test } from "node:test";
import assert from "node:assert/strict";
import {
  convertFileSrc,
  dispatchNativeEvent,
  errorText,
  installEventEntry,
  invoke,
  invokeText,
  listen,
  listenText,
  wellFormed,
} from "../../src/bridge/client";

type Post = (message: unknown) => unknown;

function withNative<T>(post: Post | undefined, body: () => Promise<T>): Promise<T> {
  const g = globalThis as { webkit?: unknown };
  const saved = g.webkit;
  g.webkit = post ? { messageHandlers: { quillet: { postMessage: post } } } : undefined;
  return body().finally(() => {
    g.webkit = saved;
  });
}

test("errorText gives the plain text of any rejection", () => {
  const cases: Array<[unknown, string]> = [
    ["Path must be absolute", "Path must be absolute"],
    [new Error("No folder is currently open"), "No folder is currently open"],
    [{ message: "GitHub authentication required" }, "GitHub authentication required"],
    [42, "42"],
    [null, "null"],
  ];
  for (const [reason, text] of cases) assert.equal(errorText(reason), text);
});

test("invoke posts {cmd, args} as JSON text and normalises the answer and the rejection", async () => {
  const posted: unknown[] = [];
  await withNative(
    (message) => {
      assert.equal(typeof message, "string");
      posted.push(JSON.parse(message as string));
      const { cmd } = posted.at(-1) as { cmd: string };
      if (cmd === "ok") return Promise.resolve('{"content":"x","warning":null}');
      if (cmd === "text") return Promise.resolve('"/w/a.md"');
      if (cmd === "none") return Promise.resolve(undefined);
      if (cmd === "as-error") return Promise.reject(new Error("Only markdown files can be read"));
      if (cmd === "as-string") return Promise.reject("Path is outside the current workspace");
      throw new TypeError("postMessage failed");
    },
    async () => {
      assert.deepEqual(await invoke("ok", { filePath: "/w/a.md" }), { content: "x", warning: null });
      assert.equal(await invoke("text"), "/w/a.md");
      assert.equal(await invokeText("ok"), '{"content":"x","warning":null}');
      assert.equal(await invoke("none"), null);
      await assert.rejects(invoke("as-error"), (e) => e === "Only markdown files can be read");
      await assert.rejects(invoke("as-string"), (e) => e === "Path is outside the current workspace");
      await assert.rejects(invoke("throws"), (e) => e === "postMessage failed");
    },
  );
  assert.deepEqual(posted[0], { cmd: "ok", args: { filePath: "/w/a.md" } });
  assert.deepEqual(posted[3], { cmd: "none", args: {} });
});

test("pieced answers are fetched piece by piece and put back at their paths", async () => {
  const pieces = new Map<number, string[]>([
    [7, ["ab", "c\u0000", "é😀", "tail", "x"]],
    [8, ["only", " text"]],
  ]);
  const heads: Record<string, unknown> = {
    read: {
      pieced: 7,
      answer: '{"content":"","warning":null,"files":[{"name":"a","text":""}]}',
      strings: [
        { path: ["content"], pieces: 3 },
        { path: ["files", 0, "text"], pieces: 2 },
      ],
    },
    plain: { pieced: 8, answer: '""', strings: [{ path: [], pieces: 2 }] },
    lost: { pieced: 9, answer: '""', strings: [{ path: [], pieces: 1 }] },
  };
  const posted: string[] = [];
  await withNative(
    (message) => {
      const { cmd, args } = JSON.parse(message as string) as { cmd: string; args: { id?: number } };
      posted.push(cmd);
      if (cmd !== "bridge_piece") return Promise.resolve(heads[cmd]);
      const left = pieces.get(args.id!);
      return left?.length ? Promise.resolve(left.shift()) : Promise.reject(new Error("answer piece not found"));
    },
    async () => {
      assert.deepEqual(await invoke("read"), {
        content: "abc\u0000é😀",
        warning: null,
        files: [{ name: "a", text: "tailx" }],
      });
      assert.equal(await invokeText("plain"), '"only text"');
      await assert.rejects(invoke("lost"), (e) => e === "answer piece not found");
    },
  );
  assert.equal(posted.filter((c) => c === "bridge_piece").length, 8);
});

test("invoke without the native channel rejects with text", async () => {
  await withNative(undefined, async () => {
    await assert.rejects(invoke("get_settings"), (e) => typeof e === "string" && e.length > 0);
  });
});

test("native events are parsed from JSON text and reach every listener, text listeners unparsed", async () => {
  const seen: unknown[] = [];
  const un1 = await listen("test:a", (p) => seen.push(["first", p]));
  const un2 = await listen("test:a", () => {
    throw new Error("listener fails");
  });
  const un3 = await listen("test:a", (p) => seen.push(["third", p]));
  const texts: string[] = [];
  const unText = await listenText("test:a", (t) => texts.push(t));

  const error = console.error;
  const warn = console.warn;
  console.error = () => {};
  console.warn = () => {};
  try {
    dispatchNativeEvent("test:a", '{"x":[1,2]}');
    dispatchNativeEvent("test:a", "null");
    dispatchNativeEvent("test:a", "not json");
    dispatchNativeEvent("test:a", "");
    dispatchNativeEvent("test:b", '"other"');
    dispatchNativeEvent(7, '"bad name"');
  } finally {
    console.error = error;
    console.warn = warn;
  }
  assert.deepEqual(seen, [
    ["first", { x: [1, 2] }],
    ["third", { x: [1, 2] }],
    ["first", null],
    ["third", null],
    ["first", null],
    ["third", null],
  ]);
  assert.deepEqual(texts, ['{"x":[1,2]}', "null", "not json", ""], "text listeners get every payload unparsed");

  unText();
  un1();
  un2();
  un3();
  un3();
  dispatchNativeEvent("test:a", "1");
  assert.equal(seen.length, 6);
});

test("the same handler subscribed twice is two subscriptions", async () => {
  let calls = 0;
  const handler = () => calls++;
  const a = await listen("test:twice", handler);
  const b = await listen("test:twice", handler);
  dispatchNativeEvent("test:twice", "null");
  a();
  dispatchNativeEvent("test:twice", "null");
  b();
  dispatchNativeEvent("test:twice", "null");
  assert.equal(calls, 3);
});

test("installEventEntry installs a fixed window.__quilletEvent", async () => {
  const target: Record<string, unknown> = {};
  installEventEntry(target);
  installEventEntry(target);
  assert.equal(target.__quilletEvent, dispatchNativeEvent);
  assert.throws(() => {
    "use strict";
    target.__quilletEvent = () => {};
  });
});

test("convertFileSrc percent-encodes each segment and keeps the slashes", () => {
  const cases: Array<[string, string]> = [
    ["/home/u/pic.png", "asset://localhost/home/u/pic.png"],
    ["/home/u/my pics/a b.png", "asset://localhost/home/u/my%20pics/a%20b.png"],
    ["/w/Ünïcode/ß & co #1?.png", "asset://localhost/w/%C3%9Cn%C3%AFcode/%C3%9F%20%26%20co%20%231%3F.png"],
    ["/w/100%.png", "asset://localhost/w/100%25.png"],
    ["relative/x.png", "asset://localhost/relative/x.png"],
  ];
  for (const [path, url] of cases) assert.equal(convertFileSrc(path), url);
});

test("lone surrogates cross the bridge as U+FFFD, with or without the built-in conversion", async () => {
  const cases: Array<[string, string]> = [
    ["a\uD800b", "a\uFFFDb"],
    ["x\uD800", "x\uFFFD"],
    ["\uDC00x", "\uFFFDx"],
    ["\uD83D\uD83D\uDE00", "\uFFFD\uD83D\uDE00"],
    ["\uDE00\uD83D", "\uFFFD\uFFFD"],
    ["pair \uD83D\uDE00 kept", "pair \uD83D\uDE00 kept"],
  ];
  const proto = String.prototype as { isWellFormed?: unknown; toWellFormed?: unknown };
  const builtIn = { isWellFormed: proto.isWellFormed, toWellFormed: proto.toWellFormed };
  for (const withBuiltIn of [true, false]) {
    if (!withBuiltIn) {
      delete proto.isWellFormed;
      delete proto.toWellFormed;
    }
    try {
      for (const [text, want] of cases) assert.equal(wellFormed(text), want, `${withBuiltIn} ${JSON.stringify(text)}`);
    } finally {
      Object.assign(proto, builtIn);
    }
  }
  const posted: string[] = [];
  await withNative(
    (message) => {
      posted.push(message as string);
      return Promise.resolve("null");
    },
    async () => {
      await invoke("write_file", { filePath: "/w/a.md", content: "a\uD800b", nested: [{ t: "\uDC00" }] });
      await invoke("write_file", { filePath: "/w/a.md", content: "pair \uD83D\uDE00", nested: [{ t: "\uDC00" }] });
      await invoke("write_file", { filePath: "/w/a.md", content: "pair \uD83D\uDE00", nested: [{ t: 1 }] });
    },
  );
  // A strict reader refuses an escaped lone surrogate: none is sent.
  for (const message of posted) assert.doesNotMatch(message, /\\ud[89a-f]/i);
  assert.deepEqual(
    posted.map((message) => JSON.parse(message).args),
    [
      { filePath: "/w/a.md", content: "a\uFFFDb", nested: [{ t: "\uFFFD" }] },
      { filePath: "/w/a.md", content: "pair \uD83D\uDE00", nested: [{ t: "\uFFFD" }] },
      { filePath: "/w/a.md", content: "pair \uD83D\uDE00", nested: [{ t: 1 }] },
    ],
  );
});
