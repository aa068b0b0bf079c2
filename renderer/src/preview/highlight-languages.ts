// The code highlighter, loaded by language: the core once, then each language a
// document names (with the languages it embeds), from its own chunk.
import type { HLJSApi, LanguageFn } from "highlight.js";

type Loader = () => Promise<{ default: LanguageFn }>;

interface LanguageEntry {
  load: Loader;
  aliases: readonly string[];
  /** Languages its grammar highlights inside it. */
  embeds: readonly string[];
}

const LANGUAGES: Record<string, LanguageEntry> = {
  bash: { load: () => import("highlight.js/lib/languages/bash"), aliases: ["sh", "zsh"], embeds: [] },
  c: { load: () => import("highlight.js/lib/languages/c"), aliases: ["h"], embeds: [] },
  cpp: { load: () => import("highlight.js/lib/languages/cpp"), aliases: ["cc", "c++", "h++", "hpp", "hh", "hxx", "cxx"], embeds: [] },
  csharp: { load: () => import("highlight.js/lib/languages/csharp"), aliases: ["cs", "c#"], embeds: [] },
  css: { load: () => import("highlight.js/lib/languages/css"), aliases: [], embeds: [] },
  diff: { load: () => import("highlight.js/lib/languages/diff"), aliases: ["patch"], embeds: [] },
  go: { load: () => import("highlight.js/lib/languages/go"), aliases: ["golang"], embeds: [] },
  graphql: { load: () => import("highlight.js/lib/languages/graphql"), aliases: ["gql"], embeds: [] },
  ini: { load: () => import("highlight.js/lib/languages/ini"), aliases: ["toml"], embeds: [] },
  java: { load: () => import("highlight.js/lib/languages/java"), aliases: ["jsp"], embeds: [] },
  javascript: { load: () => import("highlight.js/lib/languages/javascript"), aliases: ["js", "jsx", "mjs", "cjs"], embeds: ["xml", "css", "graphql"] },
  json: { load: () => import("highlight.js/lib/languages/json"), aliases: ["jsonc", "json5"], embeds: [] },
  kotlin: { load: () => import("highlight.js/lib/languages/kotlin"), aliases: ["kt", "kts", "ktm", "ktx"], embeds: [] },
  less: { load: () => import("highlight.js/lib/languages/less"), aliases: [], embeds: [] },
  lua: { load: () => import("highlight.js/lib/languages/lua"), aliases: ["pluto"], embeds: [] },
  makefile: { load: () => import("highlight.js/lib/languages/makefile"), aliases: ["mk", "mak", "make"], embeds: [] },
  markdown: { load: () => import("highlight.js/lib/languages/markdown"), aliases: ["md", "mkdown", "mkd"], embeds: ["xml"] },
  objectivec: { load: () => import("highlight.js/lib/languages/objectivec"), aliases: ["mm", "objc", "obj-c", "obj-c++", "objective-c++"], embeds: [] },
  perl: { load: () => import("highlight.js/lib/languages/perl"), aliases: ["pl", "pm"], embeds: [] },
  php: { load: () => import("highlight.js/lib/languages/php"), aliases: [], embeds: [] },
  "php-template": { load: () => import("highlight.js/lib/languages/php-template"), aliases: [], embeds: ["xml", "php"] },
  plaintext: { load: () => import("highlight.js/lib/languages/plaintext"), aliases: ["text", "txt"], embeds: [] },
  python: { load: () => import("highlight.js/lib/languages/python"), aliases: ["py", "gyp", "ipython"], embeds: [] },
  "python-repl": { load: () => import("highlight.js/lib/languages/python-repl"), aliases: ["pycon"], embeds: ["python"] },
  r: { load: () => import("highlight.js/lib/languages/r"), aliases: [], embeds: [] },
  ruby: { load: () => import("highlight.js/lib/languages/ruby"), aliases: ["rb", "gemspec", "podspec", "thor", "irb"], embeds: [] },
  rust: { load: () => import("highlight.js/lib/languages/rust"), aliases: ["rs"], embeds: [] },
  scss: { load: () => import("highlight.js/lib/languages/scss"), aliases: [], embeds: [] },
  shell: { load: () => import("highlight.js/lib/languages/shell"), aliases: ["console", "shellsession"], embeds: ["bash"] },
  sql: { load: () => import("highlight.js/lib/languages/sql"), aliases: [], embeds: [] },
  swift: { load: () => import("highlight.js/lib/languages/swift"), aliases: [], embeds: [] },
  typescript: { load: () => import("highlight.js/lib/languages/typescript"), aliases: ["ts", "tsx", "mts", "cts"], embeds: ["xml", "css", "graphql"] },
  vbnet: { load: () => import("highlight.js/lib/languages/vbnet"), aliases: ["vb"], embeds: [] },
  wasm: { load: () => import("highlight.js/lib/languages/wasm"), aliases: [], embeds: [] },
  xml: { load: () => import("highlight.js/lib/languages/xml"), aliases: ["html", "xhtml", "rss", "atom", "xjb", "xsd", "xsl", "plist", "wsf", "svg"], embeds: ["css", "javascript"] },
  yaml: { load: () => import("highlight.js/lib/languages/yaml"), aliases: ["yml"], embeds: ["ruby"] },
};

const BY_NAME = new Map<string, string>();
for (const [name, entry] of Object.entries(LANGUAGES)) {
  BY_NAME.set(name, name);
  for (const alias of entry.aliases) BY_NAME.set(alias, name);
}

/** Every language the highlighter offers, by its own name. */
export const HIGHLIGHT_LANGUAGES: readonly string[] = Object.keys(LANGUAGES);

let core: HLJSApi | null = null;
let coreLoading: Promise<HLJSApi> | null = null;
const languageLoads = new Map<string, Promise<void>>();

/** The highlighter once its core has loaded, else null. */
export function highlighter(): HLJSApi | null {
  return core;
}

/** The language a fence name (or alias, any case) stands for, or null if not offered. */
export function languageOf(fenceName: string): string | null {
  return BY_NAME.get(fenceName.toLowerCase()) ?? null;
}

/** Whether the language a fence names is offered and not yet loaded. */
export function languagePending(fenceName: string): boolean {
  const name = languageOf(fenceName);
  return name !== null && core?.getLanguage(name) === undefined;
}

function loadCore(): Promise<HLJSApi> {
  coreLoading ??= import("highlight.js/lib/core").then(
    (mod) => (core = mod.default),
    (err: unknown) => {
      coreLoading = null;
      throw err;
    },
  );
  return coreLoading;
}

function loadLanguage(hljs: HLJSApi, name: string): Promise<void> {
  let loading = languageLoads.get(name);
  if (!loading) {
    loading = LANGUAGES[name]!.load().then(
      (mod) => hljs.registerLanguage(name, mod.default),
      (err: unknown) => {
        languageLoads.delete(name);
        throw err;
      },
    );
    languageLoads.set(name, loading);
  }
  return loading;
}

/** Loads the core and the languages the fence names stand for (unknown names are skipped). */
export async function loadHighlightLanguages(fenceNames: Iterable<string>): Promise<void> {
  const names = new Set<string>();
  const add = (name: string) => {
    if (names.has(name)) return;
    names.add(name);
    for (const embedded of LANGUAGES[name]!.embeds) add(embedded);
  };
  for (const fence of fenceNames) {
    const name = languageOf(fence);
    if (name !== null) add(name);
  }
  if (names.size === 0) return;
  const hljs = await loadCore();
  await Promise.all([...names].map((name) => loadLanguage(hljs, name)));
}
