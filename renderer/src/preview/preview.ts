// The preview: renders Markdown into #preview-pane, keeps a source map for
// scroll synchronisation, live task boxes, copy buttons and diagrams. The
// render pipeline loads with the first document the preview shows.
import { escapeHtml } from "../shared/html";
import { darken, lighten } from "./colors";

type Pipeline = typeof import("./pipeline");
let pipeline: Pipeline | null = null;
let pipelineLoading: Promise<Pipeline> | null = null;

/** Loads the render pipeline once; a failed load is retried on the next call. */
function loadPipeline(): Promise<Pipeline> {
  pipelineLoading ??= import("./pipeline").then(
    (mod) => (pipeline = mod),
    (err: unknown) => {
      pipelineLoading = null;
      throw err;
    },
  );
  return pipelineLoading;
}

export interface SourceMapEntry {
  el: HTMLElement;
  line: number;
}

interface MermaidApi {
  initialize(config: Record<string, unknown>): void;
  render(id: string, text: string): Promise<{ svg: string }>;
}

function mermaidApi(): MermaidApi | null {
  return ((globalThis as { mermaid?: MermaidApi }).mermaid ?? null) as MermaidApi | null;
}

/** The diagram renderer's classic script, loaded with the first diagram. */
const MERMAID_SCRIPT = "mermaid.min.js";
let mermaidLoading: Promise<MermaidApi | null> | null = null;

/** Loads the diagram renderer once; null when it cannot be loaded (tried again next time). */
function loadMermaid(): Promise<MermaidApi | null> {
  const loaded = mermaidApi();
  if (loaded) return Promise.resolve(loaded);
  mermaidLoading ??= new Promise<MermaidApi | null>((resolve) => {
    const script = document.createElement("script");
    script.src = MERMAID_SCRIPT;
    script.addEventListener("load", () => resolve(mermaidApi()));
    script.addEventListener("error", () => {
      console.error("[mermaid] the diagram renderer could not be loaded");
      script.remove();
      mermaidLoading = null;
      resolve(null);
    });
    document.head.appendChild(script);
  });
  return mermaidLoading;
}

const BLOCK_SELECTOR =
  "h1, h2, h3, h4, h5, h6, p, pre, .code-block, .mermaid-block, .markdown-alert, details, blockquote, table, ul, ol, hr";

/** Delay of a render after an edit; longer for documents that take long to render. */
const EDIT_RENDER_DELAY = 120;

/** The rendered form of a top-level node, before links, buttons and diagrams are added. */
function signature(node: Node): string {
  return node instanceof Element ? node.outerHTML : `${node.nodeType}:${node.textContent ?? ""}`;
}

/** The elements among the nodes and their descendants that match the selector. */
function within(nodes: readonly Node[], selector: string): HTMLElement[] {
  const out: HTMLElement[] = [];
  for (const node of nodes) {
    if (!(node instanceof HTMLElement)) continue;
    if (node.matches(selector)) out.push(node);
    out.push(...node.querySelectorAll<HTMLElement>(selector));
  }
  return out;
}

export class Preview {
  readonly root: HTMLElement;
  readonly content: HTMLElement;
  private sourceMap: SourceMapEntry[] = [];
  private checkboxCb: ((index: number, checked: boolean) => void) | null = null;
  /** The last render, with its diagrams, while it is still going (the exports wait for it). */
  private pendingDiagrams: Promise<void> = Promise.resolve();
  /** Counts renders and clears, so a render that waited for a load never shows stale text. */
  private generation = 0;
  /** Signatures of the content's top-level nodes as rendered, in order. */
  private signatures: string[] = [];
  private editTimer: ReturnType<typeof setTimeout> | null = null;
  /** How long the last render took (ms), to space renders while typing. */
  private lastCost = 0;

  constructor(parent: HTMLElement) {
    this.root = document.createElement("div");
    this.root.className = "preview-pane";
    this.content = document.createElement("div");
    this.content.className = "preview-content markdown-body";
    this.root.appendChild(this.content);
    parent.appendChild(this.root);
    this.content.addEventListener("change", (e) => {
      const box = e.target;
      if (!(box instanceof HTMLInputElement) || box.type !== "checkbox") return;
      const index = [...this.content.querySelectorAll('input[type="checkbox"]')].indexOf(box);
      if (index >= 0) this.checkboxCb?.(index, box.checked);
    });
  }

  /**
   * Renders at once when the parts the text needs are loaded; otherwise after
   * loading them (diagramsDone() settles after that render), unless a newer
   * render or a clear came first.
   */
  render(markdown: string, baseFolder: string): void {
    this.cancelEditRender();
    const gen = ++this.generation;
    const ready = pipeline;
    if (ready?.markdownReady(markdown)) {
      this.renderNow(ready, markdown, baseFolder);
      return;
    }
    this.pendingDiagrams = (async () => {
      let p: Pipeline;
      try {
        p = await loadPipeline();
      } catch (err) {
        console.error("[preview] the renderer could not be loaded:", err);
        return;
      }
      await p.prepareMarkdown(markdown);
      if (gen !== this.generation) return;
      this.renderNow(p, markdown, baseFolder);
      await this.pendingDiagrams;
    })();
  }

  /**
   * Renders after an edit, off the typing path: once no newer edit came for a
   * delay that grows with the cost of the last render. A newer edit or render
   * drops this one.
   */
  renderAfterEdit(markdown: string, baseFolder: string): void {
    this.cancelEditRender();
    const gen = ++this.generation;
    const delay = Math.min(1000, Math.max(EDIT_RENDER_DELAY, this.lastCost * 2));
    this.editTimer = setTimeout(() => {
      this.editTimer = null;
      if (gen === this.generation) this.render(markdown, baseFolder);
    }, delay);
  }

  private cancelEditRender(): void {
    if (this.editTimer === null) return;
    clearTimeout(this.editTimer);
    this.editTimer = null;
  }

  private renderNow(p: Pipeline, markdown: string, baseFolder: string): void {
    const started = performance.now();
    const rendered = p.renderMarkdown(markdown);
    const fragment = p.sanitize(rendered.html);
    p.rewriteImageSources(fragment, baseFolder);
    const added = this.patch(fragment);
    this.buildSourceMap(rendered.lines);
    for (const box of within(added, 'input[type="checkbox"]') as HTMLInputElement[]) box.disabled = false;
    this.addCopyButtons(added);
    this.pendingDiagrams = this.renderMermaid(added);
    this.lastCost = performance.now() - started;
  }

  /**
   * Puts the fragment's nodes in the content, keeping the unchanged ones at the
   * start and the end (so the page lays out only what changed). Returns the
   * nodes put in.
   */
  private patch(fragment: DocumentFragment): Node[] {
    const next = [...fragment.childNodes];
    const nextSigs = next.map(signature);
    const old = [...this.content.childNodes];
    const oldSigs = this.signatures.length === old.length ? this.signatures : old.map(() => "");
    let head = 0;
    while (head < next.length && head < old.length && nextSigs[head] === oldSigs[head]) head++;
    let tail = 0;
    while (
      tail < next.length - head &&
      tail < old.length - head &&
      nextSigs[next.length - 1 - tail] === oldSigs[old.length - 1 - tail]
    ) {
      tail++;
    }
    const added = next.slice(head, next.length - tail);
    const before = old[old.length - tail] ?? null;
    for (const node of old.slice(head, old.length - tail)) node.parentNode?.removeChild(node);
    const insert = document.createDocumentFragment();
    insert.append(...added);
    this.content.insertBefore(insert, before);
    this.signatures = nextSigs;
    return added;
  }

  /** Settles when the diagrams of the last render have finished. */
  diagramsDone(): Promise<void> {
    return this.pendingDiagrams;
  }

  clear(): void {
    this.cancelEditRender();
    this.generation++;
    this.content.replaceChildren();
    this.signatures = [];
    this.sourceMap = [];
  }

  getHtml(): string {
    const copy = this.content.cloneNode(true) as HTMLElement;
    for (const box of copy.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')) box.setAttribute("disabled", "");
    return copy.innerHTML;
  }

  onCheckboxToggle(cb: (index: number, checked: boolean) => void): void {
    this.checkboxCb = cb;
  }

  private buildSourceMap(lines: readonly number[]): void {
    const blocks = [...this.content.children].filter((el) => el.matches(BLOCK_SELECTOR)) as HTMLElement[];
    const n = Math.min(lines.length, blocks.length);
    this.sourceMap = [];
    for (let k = 0; k < n; k++) this.sourceMap.push({ el: blocks[k]!, line: lines[k]! });
  }

  getSourceMap(): readonly SourceMapEntry[] {
    return this.sourceMap;
  }

  private addCopyButtons(nodes: readonly Node[]): void {
    for (const block of within(nodes, ".code-block")) {
      const code = block.querySelector("code");
      if (!code) continue;
      const btn = document.createElement("button");
      btn.type = "button";
      btn.className = "code-copy-btn";
      btn.textContent = "Copy";
      btn.setAttribute("aria-label", "Copy code to clipboard");
      btn.addEventListener("click", () => {
        const clip = navigator.clipboard;
        if (!clip) return;
        clip.writeText(code.textContent ?? "").then(
          () => {
            btn.textContent = "Copied!";
            setTimeout(() => (btn.textContent = "Copy"), 1500);
          },
          () => {},
        );
      });
      let bar = block.querySelector<HTMLElement>(":scope > .code-block-lang");
      if (!bar) {
        bar = document.createElement("div");
        bar.className = "code-block-lang";
        block.prepend(bar);
      }
      bar.appendChild(btn);
    }
  }

  private async renderMermaid(nodes: readonly Node[]): Promise<void> {
    const blocks = within(nodes, ".mermaid-block");
    if (blocks.length === 0) return;
    const mermaid = await loadMermaid();
    if (!mermaid || !blocks.some((block) => block.isConnected)) return;
    const root = document.documentElement;
    const theme = root.getAttribute("data-theme");
    const dark = theme === "dark" || theme === "tavenor-dark";
    const style = getComputedStyle(root);
    const accent = style.getPropertyValue("--color-accent").trim() || "#8b9cf7";
    const surface = style.getPropertyValue("--color-bg-secondary").trim() || "#1f2129";
    mermaid.initialize({
      startOnLoad: false,
      securityLevel: "strict",
      theme: dark ? "dark" : "default",
      themeVariables: {
        primaryColor: dark ? lighten(surface, 0.08) : lighten(accent, 0.7),
        primaryBorderColor: accent,
        lineColor: dark ? lighten(accent, 0.15) : darken(accent, 0.15),
        edgeLabelBackground: dark ? lighten(surface, 0.12) : "#ffffff",
        fontSize: "14px",
      },
    });
    const stamp = Date.now();
    await Promise.all(
      blocks.map(async (block, i) => {
        const source = block.textContent ?? "";
        try {
          const { svg } = await mermaid.render(`mermaid-${stamp}-${i}`, source);
          block.innerHTML = svg;
          block.classList.add("mermaid-rendered");
          for (const fo of block.querySelectorAll(".edgeLabel foreignObject")) {
            const num = (name: string) => Number(fo.getAttribute(name) ?? 0) || 0;
            const w = num("width");
            const h = num("height");
            if (w > 0) fo.setAttribute("width", String(w + 16));
            if (h > 0) fo.setAttribute("height", String(h + 8));
            fo.setAttribute("x", String(num("x") - 8));
            fo.setAttribute("y", String(num("y") - 4));
          }
        } catch (err) {
          console.error("[mermaid] render failed:", err);
          block.innerHTML = `<pre class="mermaid-error">${escapeHtml(source)}</pre>`;
        }
      }),
    );
  }

  private top(el: HTMLElement): number {
    return el.getBoundingClientRect().top - this.root.getBoundingClientRect().top + this.root.scrollTop;
  }

  scrollToLine(line: number): void {
    const map = this.sourceMap;
    if (map.length === 0) return;
    let a: SourceMapEntry | undefined;
    let b: SourceMapEntry | undefined;
    for (const entry of map) {
      if (entry.line <= line) a = entry;
      else {
        b = entry;
        break;
      }
    }
    if (!a) this.root.scrollTop = 0;
    else if (!b) this.root.scrollTop = this.top(a.el);
    else {
      const at = this.top(a.el);
      this.root.scrollTop = at + ((line - a.line) / (b.line - a.line)) * (this.top(b.el) - at);
    }
  }

  /** The source line (fractional) at the top of the view; 1 before the first block. */
  getTopLine(): number {
    const map = this.sourceMap;
    const s = this.root.scrollTop;
    let line = 1;
    for (let i = 0; i < map.length; i++) {
      const entry = map[i]!;
      const top = this.top(entry.el);
      if (top > s + 5) break;
      line = entry.line;
      const next = map[i + 1];
      if (next) {
        const nextTop = this.top(next.el);
        if (nextTop > s) {
          line = entry.line + ((s - top) / (nextTop - top)) * (next.line - entry.line);
          break;
        }
      }
    }
    return line;
  }

  onScroll(cb: (line: number) => void): void {
    this.root.addEventListener(
      "scroll",
      () => {
        if (this.sourceMap.length === 0) return;
        cb(this.getTopLine());
      },
      { passive: true },
    );
  }


}
