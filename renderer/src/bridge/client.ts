/**
 * The page-side client of the native bridge: the one module that touches the
 * transport. Tests replace it (or the native end beneath it) with a mock.
 *
 * - `invoke(cmd, args)` posts `{cmd, args}` to the "quillet" script message
 *   handler and returns its promise. The native side answers with the JSON text
 *   of the value; `invoke` resolves with the value parsed (`invokeText` with the
 *   text) and rejects with the plain error text, whatever form the native side
 *   used (a string or an Error).
 * - An answer holding strings over a megabyte comes as `{pieced, answer, strings}`;
 *   both calls fetch its pieces ("bridge_piece", one call per piece, so no single
 *   message or task handles megabytes) and put each string back at its path.
 * - Events: the native side calls `window.__quilletEvent(name, payloadJson)` with
 *   the JSON text of the payload; `listen(name, handler)` receives it parsed.
 * - `convertFileSrc(path)` turns an absolute file path into an `asset:` URL.
 *
 * Constraints set by the page's content-security policy, for every module:
 * - Pictures may come from 'self', `asset:`, https: and data: URLs only; blob: is
 *   NOT allowed. Code that rasterises a drawing (for example a diagram exported as
 *   PNG) must draw it from a data: URL (`data:image/svg+xml;base64,...`) and read
 *   the canvas back with `toDataURL`, never through `URL.createObjectURL`.
 * - Scripts come from the page itself: no eval, no `new Function`, no inline
 *   scripts or event-handler attributes; workers only from the page's own files.
 * - Fonts and style sheets come from the page itself (no outside origins at all).
 */

export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

export interface BridgeClient {
  invoke<T = unknown>(cmd: string, args: Record<string, unknown>): Promise<T>;
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
  /** Raw forms for large payloads that the page parses off its main thread. */
  invokeText?(cmd: string, args: Record<string, unknown>): Promise<string>;
  listenText?(event: string, handler: (json: string) => void): Promise<Unlisten>;
  convertFileSrc(path: string): string;
}

interface ScriptMessageHandler {
  postMessage(message: unknown): unknown;
}

interface NativeWindow {
  webkit?: { messageHandlers?: Record<string, ScriptMessageHandler | undefined> };
  __quilletEvent?: (name: unknown, payloadJson: unknown) => void;
}

const CHANNEL = "quillet";
const ASSET_ORIGIN = "asset://localhost";

/** The plain text of a rejection, whatever shape the transport gave it. */
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (reason !== null && typeof reason === "object") {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === "string") return message;
  }
  return String(reason);
}

/** An answer whose long strings come in pieces (see the native bridge). */
interface PiecedAnswer {
  pieced: number;
  answer: string;
  strings: Array<{ path: Array<string | number>; pieces: number }>;
}

const PIECE_COMMAND = "bridge_piece";

function isPieced(value: unknown): value is PiecedAnswer {
  const v = value as Partial<PiecedAnswer> | null;
  return (
    typeof v === "object" && v !== null && typeof v.pieced === "number" && typeof v.answer === "string" && Array.isArray(v.strings)
  );
}

function nativeHandler(): ScriptMessageHandler | undefined {
  return (globalThis as NativeWindow).webkit?.messageHandlers?.[CHANNEL];
}

/** U+D800 to U+DFFF: a surrogate, paired or not. */
const SURROGATE = /[\uD800-\uDFFF]/;
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/**
 * The text with every lone surrogate replaced by U+FFFD: JSON readers refuse
 * them, and so would the native side, with the whole command.
 */
export function wellFormed(text: string): string {
  const s = text as string & { isWellFormed?: () => boolean; toWellFormed?: () => string };
  if (typeof s.isWellFormed === "function" && typeof s.toWellFormed === "function") {
    return s.isWellFormed() ? text : s.toWellFormed();
  }
  return SURROGATE.test(text) ? text.replace(LONE_SURROGATE, "\uFFFD") : text;
}

function wellFormedStrings(_key: string, value: unknown): unknown {
  return typeof value === "string" ? wellFormed(value) : value;
}

/** Whether every string value in the arguments is already well formed. */
function allWellFormed(value: unknown): boolean {
  if (typeof value === "string") return wellFormed(value) === value;
  if (typeof value !== "object" || value === null) return true;
  for (const item of Object.values(value)) if (!allWellFormed(item)) return false;
  return true;
}

/** One post on the channel: the native reply as it comes, rejections as plain text. */
function post(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  const handler = nativeHandler();
  if (!handler) return Promise.reject("Native bridge unavailable");
  let reply: unknown;
  try {
    // One string crosses the process boundary far cheaper than an object graph. Without a
    // replacer the engine's fast path writes a long text several times faster.
    reply = handler.postMessage(JSON.stringify({ cmd, args }, allWellFormed(args) ? undefined : wellFormedStrings));
  } catch (err) {
    return Promise.reject(errorText(err));
  }
  return Promise.resolve(reply).catch((reason: unknown) => Promise.reject(errorText(reason)));
}

/**
 * The value of a pieced answer: its pieces are fetched one call (and one task) at a time and
 * each string is put back at its path.
 */
async function assemble(head: PiecedAnswer): Promise<unknown> {
  let value: unknown = JSON.parse(head.answer);
  for (const { path, pieces } of head.strings) {
    const parts: string[] = [];
    for (let i = 0; i < pieces; i++) {
      const piece = await post(PIECE_COMMAND, { id: head.pieced });
      if (typeof piece !== "string") return Promise.reject("Answer piece is not text");
      parts.push(piece);
    }
    const text = parts.join("");
    if (path.length === 0) {
      value = text;
      continue;
    }
    let parent = value as Record<string | number, unknown>;
    for (const key of path.slice(0, -1)) parent = parent[key] as Record<string | number, unknown>;
    parent[path[path.length - 1]!] = text;
  }
  return value;
}

/** The command's answer as the native side sends it: the JSON text of the value. */
export function invokeText(cmd: string, args: Record<string, unknown> = {}): Promise<string> {
  return post(cmd, args).then((value) => {
    if (typeof value === "string") return value;
    if (isPieced(value)) return assemble(value).then((v) => JSON.stringify(v));
    return "null";
  });
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return post(cmd, args).then((value) => {
    if (typeof value === "string") return JSON.parse(value) as T;
    if (isPieced(value)) return assemble(value) as Promise<T>;
    return null as T;
  });
}

const listeners = new Map<string, Set<EventHandler>>();
const textListeners = new Map<string, Set<(json: string) => void>>();

/** Like `listen`, but the handler gets the payload's JSON text unparsed. */
export function listenText(event: string, handler: (json: string) => void): Promise<Unlisten> {
  let set = textListeners.get(event);
  if (!set) {
    set = new Set();
    textListeners.set(event, set);
  }
  const entry = (json: string) => handler(json);
  set.add(entry);
  return Promise.resolve(() => {
    textListeners.get(event)?.delete(entry);
  });
}

export function listen(event: string, handler: EventHandler): Promise<Unlisten> {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  // Wrap so that the same function subscribed twice gets two independent entries.
  const entry: EventHandler = (payload) => handler(payload);
  set.add(entry);
  const unlisten: Unlisten = () => {
    const current = listeners.get(event);
    if (!current) return;
    current.delete(entry);
    if (current.size === 0) listeners.delete(event);
  };
  return Promise.resolve(unlisten);
}

/** Entry point of native events: parses the JSON text and calls every listener of `name`. */
export function dispatchNativeEvent(name: unknown, payloadJson: unknown): void {
  if (typeof name !== "string") return;
  if (typeof payloadJson === "string") {
    for (const handler of [...(textListeners.get(name) ?? [])]) {
      try {
        handler(payloadJson);
      } catch (err) {
        console.error(`Handler of event ${name} failed:`, err);
      }
    }
  }
  if (!listeners.has(name)) return;
  let payload: unknown = null;
  if (typeof payloadJson === "string") {
    if (payloadJson !== "") {
      try {
        payload = JSON.parse(payloadJson);
      } catch {
        console.warn(`Ignored event ${name}: payload is not JSON`);
        return;
      }
    }
  } else if (payloadJson !== undefined) {
    payload = payloadJson;
  }
  const set = listeners.get(name);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler(payload);
    } catch (err) {
      console.error(`Handler of event ${name} failed:`, err);
    }
  }
}

/** `asset://localhost` followed by the path, each segment percent-encoded. */
export function convertFileSrc(path: string): string {
  const encoded = path.split("/").map(encodeURIComponent).join("/");
  return ASSET_ORIGIN + (encoded.startsWith("/") ? "" : "/") + encoded;
}

/** Installs `window.__quilletEvent`, the entry point the native side calls. */
export function installEventEntry(target: object = globalThis): void {
  if ((target as NativeWindow).__quilletEvent === dispatchNativeEvent) return;
  try {
    Object.defineProperty(target, "__quilletEvent", {
      value: dispatchNativeEvent,
      writable: false,
      configurable: false,
      enumerable: false,
    });
  } catch (err) {
    console.error("Cannot install the native event entry point:", err);
  }
}

export const nativeClient: BridgeClient = { invoke, listen, invokeText, listenText, convertFileSrc };

/**
 * Files dragged onto the window from the desktop. The native side sends
 * "drag:enter", "drag:over", "drag:drop" and "drag:leave" with
 * `{"paths": [absolute paths], "position": {"x": n, "y": n}}` (paths empty for
 * over and leave).
 */
export type DragDropKind = "enter" | "over" | "drop" | "leave";

export interface DragDropEvent {
  kind: DragDropKind;
  paths: string[];
  position: { x: number; y: number } | null;
}

const DRAG_KINDS: readonly DragDropKind[] = ["enter", "over", "drop", "leave"];

function readDragPayload(kind: DragDropKind, payload: unknown): DragDropEvent | null {
  if (payload === null || typeof payload !== "object") return kind === "leave" ? { kind, paths: [], position: null } : null;
  const p = payload as { paths?: unknown; position?: unknown };
  const paths = Array.isArray(p.paths) ? p.paths.filter((x): x is string => typeof x === "string") : [];
  const pos = p.position as { x?: unknown; y?: unknown } | null | undefined;
  const position = pos && typeof pos.x === "number" && typeof pos.y === "number" ? { x: pos.x, y: pos.y } : null;
  return { kind, paths, position };
}

/** Subscribes to the window's file drag-and-drop events; returns the unsubscribe function. */
export function onDragDropEvent(handler: (event: DragDropEvent) => void, client: Pick<BridgeClient, "listen"> = nativeClient): Unlisten {
  const pending = DRAG_KINDS.map((kind) =>
    client.listen(`drag:${kind}`, (payload) => {
      const event = readDragPayload(kind, payload);
      if (event) handler(event);
    }),
  );
  return () => {
    for (const p of pending) void p.then((unlisten) => unlisten());
  };
}
