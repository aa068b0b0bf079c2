// marked's block and inline rules rewritten so that JavaScriptCore compiles them
// to machine code. Its regular-expression JIT refuses a group repeated with a
// non-zero minimum ("(?:B){3,}", "(?:B)+"); such a pattern runs in the
// interpreter, which retries a "^"-anchored rule at every position of the rest
// of the document, so every block costs time in proportion to the whole text.
// Each such group becomes its copies followed by a "*" repetition, which
// matches exactly the same strings. The setext-heading rule's lazy
// character-by-character walk becomes a line-by-line one with the same matches.
//
// The rules are marked's shared objects: rewriting them once, when this module
// loads, changes every Marked instance of the page.
import { Lexer, Marked, Tokenizer, type MarkedExtension, type Token, type Tokens } from "marked";
import { MAX_QUOTE_DEPTH } from "../shared/constants";

interface Quantifier {
  text: string;
  min: number;
  max: number;
  lazy: boolean;
}

function classEnd(src: string, i: number): number {
  let j = i + 1;
  if (src[j] === "^") j++;
  if (src[j] === "]") j++;
  while (j < src.length && src[j] !== "]") j += src[j] === "\\" ? 2 : 1;
  return j + 1;
}

function groupOpen(src: string, i: number): string {
  if (src[i + 1] !== "?") return "(";
  const two = src.slice(i, i + 3);
  if (two === "(?:" || two === "(?=" || two === "(?!") return two;
  const three = src.slice(i, i + 4);
  if (three === "(?<=" || three === "(?<!") return three;
  const named = /^\(\?<[A-Za-z_$][\w$]*>/.exec(src.slice(i));
  if (named) return named[0];
  throw new Error(`unknown group at ${i} in /${src}/`);
}

function readQuantifier(src: string, i: number): Quantifier | null {
  let m: RegExpExecArray | null;
  let text: string;
  let min: number;
  let max: number;
  const c = src[i];
  if (c === "+" || c === "*" || c === "?") {
    text = c;
    min = c === "+" ? 1 : 0;
    max = c === "?" ? 1 : Infinity;
  } else if ((m = /^\{(\d+)(,(\d*))?\}/.exec(src.slice(i)))) {
    text = m[0];
    min = Number(m[1]);
    max = m[2] === undefined ? min : m[3] === "" ? Infinity : Number(m[3]);
  } else {
    return null;
  }
  const lazy = src[i + text.length] === "?";
  if (lazy) text += "?";
  return { text, min, max, lazy };
}

/** The body with its capturing groups made non-capturing (for the copies of a group). */
function uncapture(body: string): string {
  let out = "";
  for (let i = 0; i < body.length; ) {
    const c = body[i]!;
    if (c === "\\") {
      out += body.slice(i, i + 2);
      i += 2;
    } else if (c === "[") {
      const j = classEnd(body, i);
      out += body.slice(i, j);
      i = j;
    } else if (c === "(") {
      const open = groupOpen(body, i);
      out += open === "(" || open.startsWith("(?<") && open.endsWith(">") && !open.startsWith("(?<=") && !open.startsWith("(?<!") ? "(?:" : open;
      i += open.length;
    } else {
      out += c;
      i++;
    }
  }
  return out;
}

const BACKREFERENCE = /\\[1-9]|\\k</;

function expand(open: string, body: string, q: Quantifier | null): string {
  const whole = `${open}${body})`;
  if (!q || q.min === 0 || q.max !== Infinity || open.startsWith("(?=") || open.startsWith("(?!") || open.startsWith("(?<=") || open.startsWith("(?<!")) {
    return whole + (q?.text ?? "");
  }
  const star = q.lazy ? "*?" : "*";
  if (open === "(?:") return `(?:${body})`.repeat(q.min) + `(?:${body})${star}`;
  // A capturing group keeps its last iteration: the copies before it do not capture.
  if (BACKREFERENCE.test(body)) return whole + q.text;
  const copy = `(?:${uncapture(body)})`;
  return copy.repeat(q.min - 1) + copy + star + whole;
}

function scan(src: string, start: number): { out: string; end: number } {
  let out = "";
  let i = start;
  while (i < src.length) {
    const c = src[i]!;
    if (c === "\\") {
      out += src.slice(i, i + 2);
      i += 2;
    } else if (c === "[") {
      const j = classEnd(src, i);
      out += src.slice(i, j);
      i = j;
    } else if (c === ")") {
      return { out, end: i };
    } else if (c === "(") {
      const open = groupOpen(src, i);
      const inner = scan(src, i + open.length);
      const after = inner.end + 1;
      const q = readQuantifier(src, after);
      out += expand(open, inner.out, q);
      i = after + (q?.text.length ?? 0);
    } else {
      out += c;
      i++;
    }
  }
  return { out, end: i };
}

/** The source with every group repeated at least once unrolled into copies and a "*" repetition. */
export function unrollRepeatedGroups(source: string): string {
  const { out, end } = scan(source, 0);
  if (end !== source.length) throw new Error(`unbalanced ")" in /${source}/`);
  return out;
}

const LAZY_LINE_START = "((?:.|\\n(?!";
const NOT_LINE_END = "[^\\n\\r\\u2028\\u2029]";

/**
 * "((?:.|\n(?!L))+?)" as "((?:D|\n(?!L))D*(?:\n(?!L)D*)*?)" with D any character
 * but a line end: the same strings, tried a line at a time instead of a character.
 */
export function lineWiseLazyParagraph(source: string): string {
  const at = source.indexOf(LAZY_LINE_START);
  if (at < 0) return source;
  const lookStart = at + LAZY_LINE_START.length;
  const look = scan(source, lookStart);
  const tail = "))+?)";
  if (source.slice(look.end, look.end + tail.length) !== tail) return source;
  const l = source.slice(lookStart, look.end);
  const d = NOT_LINE_END;
  return `${source.slice(0, at)}((?:${d}|\\n(?!${l}))${d}*(?:\\n(?!${l})${d}*)*?)${source.slice(look.end + tail.length)}`;
}

/** The JIT-friendly form of one rule. */
export function jitFriendly(rule: RegExp): RegExp {
  return new RegExp(unrollRepeatedGroups(lineWiseLazyParagraph(rule.source)), rule.flags);
}

type RuleSet = Record<string, RegExp | { exec: unknown }>;

/** Every rule that was rewritten, by "block.gfm.hr"-style name, with its original. */
export const rewrittenRules = new Map<string, { before: RegExp; after: RegExp }>();

function rewriteSet(prefix: string, set: RuleSet): void {
  for (const [name, rule] of Object.entries(set)) {
    if (!(rule instanceof RegExp)) continue;
    const after = jitFriendly(rule);
    if (after.source === rule.source) continue;
    set[name] = after;
    rewrittenRules.set(`${prefix}.${name}`, { before: rule, after });
  }
}

const rules = Lexer.rules as unknown as Record<"block" | "inline", Record<string, RuleSet>>;
for (const kind of ["block", "inline"] as const) {
  for (const [setName, set] of Object.entries(rules[kind])) rewriteSet(`${kind}.${setName}`, set);
}

/**
 * marked's walkTokens, linear: the library's own concatenates its result list
 * once per token, which is quadratic in the number of tokens.
 */
export function linearWalkTokens(this: Marked, tokens: Token[] | Tokens.Generic[], callback: (token: Token) => unknown): unknown[] {
  const values: unknown[] = [];
  // Only an asynchronous parse waits for what the callbacks return.
  const keep = this.defaults.async === true;
  const childTokens = this.defaults.extensions?.childTokens;
  const walk = (list: readonly (Token | Tokens.Generic)[]): void => {
    for (const token of list) {
      const result = callback.call(this, token as Token);
      if (!keep) {
        // Nothing to keep.
      } else if (Array.isArray(result)) {
        for (const v of result) values.push(v);
      } else {
        values.push(result);
      }
      switch (token.type) {
        case "table": {
          const table = token as Tokens.Table;
          for (const cell of table.header) walk(cell.tokens);
          for (const row of table.rows) for (const cell of row) walk(cell.tokens);
          break;
        }
        case "list":
          walk((token as Tokens.List).items);
          break;
        default: {
          const generic = token as Tokens.Generic;
          const names = childTokens?.[generic.type];
          if (names) {
            for (const key of names) walk((generic[key] as unknown[]).flat(Infinity) as Tokens.Generic[]);
          } else if (generic.tokens) {
            walk(generic.tokens);
          }
        }
      }
    }
  };
  walk(tokens);
  return values;
}

/** A Marked instance whose token walk is linear. */
export function withLinearWalk<T extends Marked>(marked: T): T {
  marked.walkTokens = linearWalkTokens as Marked["walkTokens"];
  return marked;
}

// The list tokenizer builds its line rules per item; they are rewritten as they are made.
const lineRules = (new Lexer() as unknown as { tokenizer: { rules: { other: Record<string, unknown> } } }).tokenizer.rules.other;
const makeHr = lineRules.hrRegex as (indent: number) => RegExp;
lineRules.hrRegex = (indent: number) => jitFriendly(makeHr(indent));

/** A Marked extension that stops block-quote nesting at MAX_QUOTE_DEPTH. */
export function quoteDepthLimit(): MarkedExtension {
  let depth = 0;
  return {
    tokenizer: {
      blockquote(this: Tokenizer, src: string) {
        if (depth >= MAX_QUOTE_DEPTH) return undefined;
        depth++;
        try {
          return Tokenizer.prototype.blockquote.call(this, src);
        } finally {
          depth--;
        }
      },
    },
  };
}
