// The preview: renders Markdown into #preview-pane, keeps a source map for
// scroll synchronisation, live task boxes, copy buttons and diagrams. The
// render pipeline loads with the first document the preview shows.
import { escapeHtml } from "../shared/html";
import { darken, lighten } from "./colors";
import { headCells, plainHead, plainRows, rowEnds, rowsEnd, tableParts } from "./table-rows";
import { joinParagraphRuns } from "./paragraph-runs";
import { TableWindow, WINDOW_ATTRIBUTE, WINDOW_CLASS, isBigTable } from "./table-window";
import { afterFrame, nextTask } from "../shared/next-task";
import { REVEAL_EVENT } from "./links";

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

/**
 * Removes what a diagram render of `id` put into the page outside `block`: its
 * drawing box ("d" + id), sandbox frame ("i" + id) and drawing, which mermaid
 * leaves at the end of the body when the source does not parse.
 */
function removeRenderLeftovers(id: string, block: HTMLElement): void {
  for (const leftover of [`d${id}`, `i${id}`, id]) {
    for (const el of document.querySelectorAll(`[id="${leftover}"]`)) if (!block.contains(el)) el.remove();
  }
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

/** Delay of a render after an edit; longer for documents that take long to render. */
const EDIT_RENDER_DELAY = 120;
/** About this much of a longer text (characters) renders on the page's thread first. */
const PAGE_FIRST_PART = 4 * 1024;
/** Texts up to this size render on the page's thread at once; longer ones in the worker. */
const INLINE_RENDER_LIMIT = 16 * 1024;
/** Longer texts are copied to the worker in a frame of their own (about 7 ms a megabyte). */
const OWN_FRAME_COPY = 2 << 20;
/** Time (ms) spent sanitising one slice of HTML before the page gets its thread back. */
const SLICE_BUDGET_MS = 12;
/**
 * The same for a slice of blocks, which has a frame to itself: blocks off screen
 * cost the frame little (the preview skips their layout and paint).
 */
const BLOCK_SLICE_BUDGET_MS = 24;
/** The first slice's size in HTML bytes; later slices follow the measured rate. */
const FIRST_SLICE_BYTES = 4 * 1024;
/** A frame (ms) that a slice of blocks and the drawing it causes should fit in. */
const FRAME_BUDGET_MS = 40;
/** Slices of blocks are never smaller: each frame with a change has a cost of its own. */
const MIN_BLOCK_SLICE_BYTES = 4 * 1024;

/**
 * The size of the next slice after one of `bytes` that took since `started`:
 * about `budget` ms at that rate, growing at most twofold, since the cost of a
 * byte varies from block to block.
 */
function nextSliceBytes(bytes: number, started: number, budget = SLICE_BUDGET_MS): number {
  const rate = bytes / Math.max(1, performance.now() - started);
  return Math.min((budget / SLICE_BUDGET_MS) * 64 * 1024, 2 * Math.max(bytes, 512), Math.max(1024, rate * budget));
}

/**
 * The content's blocks sit in plain groups of about this many nodes: a change
 * lays out its group and the row of groups, not every block of a long text.
 */
const GROUP_SIZE = 64;
const GROUP_CLASS = "preview-group";
/**
 * Texts of at least this many characters keep the blocks of groups away from
 * the view as HTML in waiting groups (WAITING_CLASS, sized by an estimate),
 * made into nodes when they come within NEAR_VIEW_PX of the view or when
 * something needs them: the time and memory of the nodes go to what is read.
 */
const WAITING_TEXT = 512 * 1024;
const WAITING_CLASS = "preview-waiting";
/**
 * The worker's heap keeps what a long text's render left (tens of megabytes): after
 * such a render it ends when no render asked for it this long (ms); typing asks sooner.
 */
const WORKER_IDLE_MS = 2000;
/** Characters of HTML in a waiting group (at least one block). */
const WAITING_GROUP_CHARS = 4 * 1024;
/**
 * The content's first groups hold less: the first screen is made from them in the
 * frame that shows it, on an engine that has laid out nothing of the kind yet.
 */
const FIRST_GROUPS = 4;
const FIRST_GROUP_CHARS = 1024;
/** Waiting groups put in per frame: each costs layout and a place in the observer's list. */
const WAITING_GROUPS_PER_FRAME = 128;
/** Time (ms) spent making groups near the view before the page gets its thread back. */
const MAKE_BUDGET_MS = 16;
const NEAR_VIEW_PX = 800;
/** A scroll (ms without scroll events) that has ended. */
const SCROLL_SETTLE_MS = 500;
/** Frames (at most) that a line scrollToLine placed is kept at the top while the groups around it settle. */
const KEEP_LINE_FRAMES = 120;
/** Height (px) a character of HTML is guessed to take until made groups tell. */
const FIRST_PX_PER_CHAR = 0.12;
/** A new text whose first blocks take longer than this (ms) dims the old ones meanwhile. */
const STALE_AFTER_MS = 250;
const STALE_CLASS = "preview-stale";

/** A new, empty group of blocks. */
function newGroup(): HTMLElement {
  const group = document.createElement("div");
  group.className = GROUP_CLASS;
  return group;
}

/** Removes nodes of the content, and the groups they leave empty. */
function removeNodes(nodes: readonly Node[]): void {
  for (const n of nodes) {
    const parent = n.parentNode;
    if (!parent) continue;
    parent.removeChild(n);
    if (parent instanceof HTMLElement && parent.classList.contains(GROUP_CLASS) && !parent.firstChild) parent.remove();
  }
}

const CUT_ATTRIBUTE = "data-quillet-cut";
const CUT = `<hr ${CUT_ATTRIBUTE}="">`;

interface Blocks {
  blocks: string[];
  lines: number[];
}

/** One block of HTML that needs no sanitising (see table-rows), parsed inert. */
function inertBlock(html: string): { fragment: DocumentFragment; nodes: Node[][] } {
  const template = document.createElement("template");
  template.innerHTML = html;
  return { fragment: template.content, nodes: [[...template.content.childNodes]] };
}

/** A block whose HTML is a table too big to wait in a group (it goes in by rows or in a stand-in). */
function bigTable(html: string): boolean {
  return html.length > MIN_BLOCK_SLICE_BYTES * 4 && tableParts(html) !== null;
}

export class Preview {
  readonly root: HTMLElement;
  readonly content: HTMLElement;
  private sourceMap: SourceMapEntry[] = [];
  private sourceMapStale = false;
  private checkboxCb: ((index: number, checked: boolean) => void) | null = null;
  /** The last render, with its diagrams, while it is still going (the exports wait for it). */
  private pendingDiagrams: Promise<void> = Promise.resolve();
  /** Counts renders and clears: a render that a newer one overtook is dropped. */
  private generation = 0;
  /** The HTML of each block in the content, and its nodes, in order. */
  private blockHtml: string[] = [];
  private blockNodes: Node[][] = [];
  private blockLines: number[] = [];
  /** The waiting group of each block, or null for a block made into nodes. */
  private blockHome: (HTMLElement | null)[] = [];
  /** The base folder of each waiting group. */
  private waitingBase = new Map<HTMLElement, string>();
  /** Watches waiting groups for coming near the view; created with the first one. */
  private nearView: IntersectionObserver | null = null;
  /** The waiting groups near the view, to be made (see makeNear). */
  private near = new Set<HTMLElement>();
  private nearPending = false;
  /** Set while a scroll to a revealed target runs: groups it passes stay waiting. */
  private holdNear: ReturnType<typeof setTimeout> | null = null;
  /** Whether the render under way is of a text that keeps groups waiting. */
  private keepWaiting = false;
  /** Characters of HTML and their height (px) over the groups made near the view. */
  private madeChars = 0;
  private madeHeight = 0;
  private editTimer: ReturnType<typeof setTimeout> | null = null;
  private staleTimer: ReturnType<typeof setTimeout> | null = null;
  /** The scroll position scrollToLine set, until the pane scrolls elsewhere. */
  private placedTop: number | null = null;
  /** The source line placeAt() keeps at the top while the render puts blocks in, until the user scrolls. */
  private wantedLine: number | null = null;
  /** The source line scrollToLine() keeps at the top while the groups it made settle, until the user scrolls. */
  private keptLine: number | null = null;
  private keeping = false;
  /** The render that has put the top in view for line 1; blocks it appends leave it there. */
  private topPlacedIn = -1;
  /** How long the last render took (ms), to space renders while typing. */
  private lastCost = 0;
  /** The render worker: undefined until first used, null when it cannot run here. */
  private worker: Worker | null | undefined;
  /** Ends the worker after a long text's render once it has been idle a while (see WORKER_IDLE_MS). */
  private workerEnd: ReturnType<typeof setTimeout> | null = null;
  /** The length of the text last given to the worker. */
  private workerText = 0;
  /** The stand-ins of the big tables in the content. */
  private windows: TableWindow[] = [];
  /** The base folder of the last render, for rows put in later. */
  private windowBase = "";
  private workerWaiting = new Map<number, { done: (b: Blocks | null) => void; partial: ((b: Blocks) => void) | null }>();

  constructor(parent: HTMLElement) {
    this.root = document.createElement("div");
    this.root.className = "preview-pane";
    this.content = document.createElement("div");
    this.content.className = "preview-content markdown-body";
    this.root.appendChild(this.content);
    parent.appendChild(this.root);
    this.root.addEventListener("scroll", () => this.holdNear !== null && this.holdMaking(), { passive: true });
    for (const type of ["wheel", "mousedown", "keydown", "touchstart"]) {
      this.root.addEventListener(type, () => (this.wantedLine = this.keptLine = null), { passive: true });
    }
    // Printing takes the content as it stands: every group made, big tables whole.
    window.addEventListener("beforeprint", () => void this.completeTables(true));
    // A link to an id in a waiting group.
    parent.addEventListener(REVEAL_EVENT, (e) => this.reveal(String((e as CustomEvent<unknown>).detail)));
    this.content.addEventListener("change", (e) => {
      const box = e.target;
      if (!(box instanceof HTMLInputElement) || box.type !== "checkbox") return;
      const index = [...this.content.querySelectorAll('input[type="checkbox"]')].indexOf(box);
      if (index >= 0) this.checkboxCb?.(index + this.waitingBoxesBefore(box), box.checked);
    });
  }

  /**
   * Renders the text: a short one at once when the parts it needs are loaded,
   * otherwise in the render worker (or after loading the parts); a render that
   * a newer render or a clear overtook is dropped. diagramsDone() settles
   * when this render and its diagrams are done.
   */
  render(markdown: string, baseFolder: string): void {
    this.cancelEditRender();
    const gen = ++this.generation;
    this.keptLine = null;
    // What shows belongs to another text until the new one's first blocks go in.
    if (this.staleTimer !== null) clearTimeout(this.staleTimer);
    this.staleTimer = setTimeout(() => {
      this.staleTimer = null;
      if (gen === this.generation && this.content.hasAttribute("aria-busy")) this.content.classList.add(STALE_CLASS);
    }, STALE_AFTER_MS);
    this.renderNow(gen, markdown, baseFolder, true);
  }

  private notStale(): void {
    if (this.staleTimer !== null) clearTimeout(this.staleTimer);
    this.staleTimer = null;
    this.content.classList.remove(STALE_CLASS);
  }

  /**
   * The render of `gen`. With firstScreen, a long text shows its leading part
   * first when the content does not show it already.
   */
  private renderNow(gen: number, markdown: string, baseFolder: string, firstScreen: boolean): void {
    this.content.setAttribute("aria-busy", "true");
    this.keepWaiting = markdown.length >= WAITING_TEXT;
    const done = () => {
      if (gen !== this.generation) return;
      this.content.removeAttribute("aria-busy");
      this.notStale();
    };
    const ready = pipeline;
    // A new text renders in a task after the one that gave it to the editor.
    if (!firstScreen && ready && markdown.length <= INLINE_RENDER_LIMIT && ready.markdownReady(markdown)) {
      const started = performance.now();
      const added = this.applyAll(ready, ready.renderBlocks(markdown), baseFolder);
      this.lastCost = performance.now() - started;
      done();
      this.placeWanted();
      this.pendingDiagrams = this.renderMermaid(added);
      this.settlePlaceAfter(gen);
      return;
    }
    this.pendingDiagrams = (async () => {
      let p: Pipeline;
      if (firstScreen) await nextTask();
      if (markdown.length > OWN_FRAME_COPY) {
        await afterFrame();
        if (gen !== this.generation) return;
      }
      // The worker renders while the page loads what puts its blocks in.
      const loading = loadPipeline();
      let shown: Promise<Node[] | null> = Promise.resolve(null);
      // Leading parts go in one after the other.
      const showPart = (part: Blocks) =>
        (shown = Promise.all([shown, loading]).then(([, p]) => (gen === this.generation ? this.apply(p, part, baseFolder, gen, true) : null), () => null));
      const working = markdown.length > INLINE_RENDER_LIMIT ? this.renderInWorker(gen, markdown, firstScreen ? showPart : null) : null;
      try {
        p = await loading;
      } catch (err) {
        console.error("[preview] the renderer could not be loaded:", err);
        return;
      }
      // The first screen of a long text renders here, ahead of the worker's leading part.
      const cut = firstScreen && working ? p.leadingPart(markdown, PAGE_FIRST_PART) : markdown.length;
      const part = markdown.slice(0, cut);
      // Not a table's first rows: the worker's leading part holds more of them, and each goes in whole.
      if (cut < markdown.length && /\n[ \t]*\n$/.test(part)) {
        await p.prepareMarkdown(part);
        if (gen !== this.generation) return;
        showPart(p.renderBlocks(part));
      }
      const started = performance.now();
      let result = working ? await working : null;
      const partDiagrams = shown.then((added) => (added ? this.renderMermaid(added) : undefined));
      await shown;
      if (gen !== this.generation) return;
      if (!result) {
        await p.prepareMarkdown(markdown);
        if (gen !== this.generation) return;
        const rendering = performance.now();
        result = p.renderBlocks(markdown);
        // A render that took much of a frame leaves the insertion and its layout to the next task.
        if (performance.now() - rendering > SLICE_BUDGET_MS) {
          await nextTask();
          if (gen !== this.generation) return;
        }
        if (markdown.length <= INLINE_RENDER_LIMIT) {
          // A short text goes in at once, as when the renderer was ready: one layout, not one per slice.
          const all = this.applyAll(p, result, baseFolder);
          this.lastCost = performance.now() - started;
          done();
          await Promise.all([partDiagrams, this.renderMermaid(all)]);
          return;
        }
      }
      const added = await this.apply(p, result, baseFolder, gen);
      this.lastCost = performance.now() - started;
      done();
      await Promise.all([partDiagrams, added ? this.renderMermaid(added) : undefined]);
    })();
    this.settlePlaceAfter(gen);
  }

  /**
   * Renders after an edit, off the typing path: once no newer edit came for a
   * delay that grows with the cost of the last render. A newer edit or render
   * drops this one. The text is read when the render starts, not per key.
   */
  renderAfterEdit(markdown: () => string, baseFolder: string): void {
    this.cancelEditRender();
    const gen = ++this.generation;
    const delay = Math.min(1000, Math.max(EDIT_RENDER_DELAY, this.lastCost));
    this.editTimer = setTimeout(() => {
      this.editTimer = null;
      if (gen === this.generation) this.renderNow(gen, markdown(), baseFolder, false);
    }, delay);
  }

  private cancelEditRender(): void {
    if (this.editTimer === null) return;
    clearTimeout(this.editTimer);
    this.editTimer = null;
  }

  /** The worker's render of the text; a leading part it answers first goes to `partial`. */
  private renderInWorker(id: number, text: string, partial: ((b: Blocks) => void) | null): Promise<Blocks | null> {
    if (this.worker === undefined) {
      try {
        const worker = new Worker(new URL("render-worker.js", document.baseURI), { type: "module" });
        worker.onmessage = (e: MessageEvent<{ id: number; partial?: boolean; blocks?: string[]; lines?: number[]; error?: string }>) => {
          const waiting = this.workerWaiting.get(e.data.id);
          const blocks = e.data.error === undefined && e.data.blocks && e.data.lines ? { blocks: e.data.blocks, lines: e.data.lines } : null;
          if (e.data.partial) {
            if (blocks) waiting?.partial?.(blocks);
            return;
          }
          this.workerWaiting.delete(e.data.id);
          if (e.data.error !== undefined) console.error("[preview] the render worker failed:", e.data.error);
          waiting?.done(blocks);
          if (this.workerText >= WAITING_TEXT) this.endWorkerWhenIdle();
        };
        worker.onerror = (e) => {
          console.error("[preview] the render worker cannot run; rendering on the page:", e.message);
          this.worker = null;
          for (const waiting of this.workerWaiting.values()) waiting.done(null);
          this.workerWaiting.clear();
        };
        this.worker = worker;
      } catch (err) {
        console.error("[preview] no render worker; rendering on the page:", err);
        this.worker = null;
      }
    }
    const worker = this.worker;
    if (!worker) return Promise.resolve(null);
    // Only the newest request matters: older ones answer null at once.
    for (const waiting of this.workerWaiting.values()) waiting.done(null);
    this.workerWaiting.clear();
    return new Promise((resolve) => {
      this.workerWaiting.set(id, { done: resolve, partial });
      if (this.workerEnd !== null) clearTimeout(this.workerEnd);
      this.workerEnd = null;
      this.workerText = text.length;
      worker.postMessage({ id, text, firstScreen: partial !== null });
    });
  }

  /** Ends the worker when no render asks for it within WORKER_IDLE_MS; the next render starts a new one. */
  private endWorkerWhenIdle(): void {
    if (this.workerEnd !== null) clearTimeout(this.workerEnd);
    this.workerEnd = setTimeout(() => {
      this.workerEnd = null;
      if (!this.worker || this.workerWaiting.size > 0) return;
      this.worker.terminate();
      this.worker = undefined;
    }, WORKER_IDLE_MS);
  }

  /** The first node of the blocks from index k on (a block may have none). */
  private firstNodeFrom(k: number): Node | null {
    for (let i = k; i < this.blockNodes.length; i++) if (this.blockNodes[i]!.length > 0) return this.blockNodes[i]![0]!;
    return null;
  }

  /**
   * Puts the nodes of a fragment into the content before `before` (a node of
   * the content), or at its end in groups of GROUP_SIZE nodes.
   */
  private insertNodes(fragment: DocumentFragment, before: Node | null): void {
    this.notStale();
    if (before) {
      before.parentNode?.insertBefore(fragment, before);
      return;
    }
    const last = this.content.lastElementChild;
    let group = last instanceof HTMLElement && last.classList.contains(GROUP_CLASS) && !last.classList.contains(WAITING_CLASS) ? last : null;
    const added: HTMLElement[] = [];
    for (const node of [...fragment.childNodes]) {
      if (!group || group.childNodes.length >= GROUP_SIZE) added.push((group = newGroup()));
      group.appendChild(node);
    }
    this.content.append(...added);
  }

  /** The blocks kept at the start and at the end (same HTML), as counts. */
  private unchanged(next: readonly string[]): { head: number; tail: number } {
    const old = this.blockHtml;
    let head = 0;
    while (head < next.length && head < old.length && next[head] === old[head]) head++;
    let tail = 0;
    while (tail < next.length - head && tail < old.length - head && next[next.length - 1 - tail] === old[old.length - 1 - tail]) tail++;
    return { head, tail };
  }

  /**
   * Sanitises blocks in one pass (a marker element between them tells them
   * apart again) and readies their nodes. Returns the fragment and the nodes of
   * each block.
   */
  private makeBlocks(p: Pipeline, blocks: readonly string[], baseFolder: string): { fragment: DocumentFragment; nodes: Node[][] } {
    const fragment = p.sanitize(blocks.join(CUT));
    const nodes: Node[][] = [[]];
    for (const node of [...fragment.childNodes]) {
      if (node instanceof HTMLElement && node.hasAttribute(CUT_ATTRIBUTE)) {
        node.remove();
        nodes.push([]);
      } else {
        nodes[nodes.length - 1]!.push(node);
      }
    }
    this.readyNodes(p, fragment, nodes.flat(), baseFolder);
    return { fragment, nodes };
  }

  /** Local pictures, live task boxes and copy buttons in sanitised nodes. */
  private readyNodes(p: Pipeline, root: ParentNode, nodes: readonly Node[], baseFolder: string): void {
    p.rewriteImageSources(root, baseFolder);
    for (const box of within(nodes, 'input[type="checkbox"]') as HTMLInputElement[]) box.disabled = false;
    this.addCopyButtons(nodes);
  }

  /** Body rows parsed from their HTML (with the text between them): plain ones inert, others sanitised and readied. */
  private parseRows(p: Pipeline, group: string, baseFolder: string): Node[] {
    const html = `<table><tbody>${group}</tbody></table>`;
    // Nothing to clean: parsed inert, without the sanitiser's walk over every cell.
    if (plainRows(group)) return [...(inertBlock(html).fragment.querySelector("tbody")?.childNodes ?? [])];
    const fragment = p.sanitize(html);
    const rows = [...(fragment.querySelector("tbody")?.childNodes ?? [])];
    this.readyNodes(p, fragment, rows, baseFolder);
    return rows;
  }

  /**
   * Sanitises and appends the rows of `body` from `from` of about `bytes` to
   * the table body; returns where the next group starts.
   */
  private appendRows(p: Pipeline, tbody: HTMLTableSectionElement, body: string, from: number, bytes: number, baseFolder: string): number {
    const to = rowsEnd(body, from, bytes);
    tbody.append(...this.parseRows(p, body.slice(from, to), baseFolder));
    return to;
  }

  /**
   * Puts the rows that big tables hold back (see TableWindow) into them, a
   * group at a time between tasks; with `now`, at once. Exports and printing
   * take the content whole.
   */
  async completeTables(now = false): Promise<void> {
    const p = pipeline;
    if (!p) return;
    for (let group = this.firstWaiting(); group; group = this.firstWaiting()) {
      this.make(group, false);
      if (!now) await nextTask();
    }
    for (const win of this.windows) {
      const tbody = win.table.tBodies[0];
      if (!tbody) continue;
      let bytes = FIRST_SLICE_BYTES;
      while (win.missingFrom !== null && win.table.isConnected) {
        const started = performance.now();
        const from = win.missingFrom;
        const to = this.appendRows(p, tbody, win.body, from, now ? Infinity : bytes, this.windowBase);
        win.missingFrom = to < win.body.length ? to : null;
        if (now || win.missingFrom === null) continue;
        bytes = nextSliceBytes(to - from, started);
        await nextTask();
      }
    }
    this.windows = this.windows.filter((win) => win.table.isConnected);
  }

  /** Takes `count` blocks from `at` out of the content (their nodes or waiting groups) and out of the lists. */
  private removeBlocks(at: number, count: number): void {
    if (count === 0) return;
    removeNodes(this.blockNodes.splice(at, count).flat());
    this.dropWaiting(this.blockHome.splice(at, count));
    this.blockHtml.splice(at, count);
    this.blockLines.splice(at, count);
  }

  /** Removes waiting groups (those of blocks that go). */
  private dropWaiting(homes: readonly (HTMLElement | null)[]): void {
    for (const group of new Set(homes)) {
      if (!group) continue;
      group.remove();
      this.waitingBase.delete(group);
      this.near.delete(group);
      this.nearView?.unobserve(group);
    }
  }

  /**
   * Before blocks from..to are replaced: makes the waiting groups that hold blocks on
   * both sides of the range's edges, and those from `to` on up to a block with nodes
   * (new nodes go before it). Waiting groups within the range can simply go.
   */
  private settleWaiting(from: number, to: number): void {
    const home = this.blockHome;
    if (from > 0 && home[from] && home[from] === home[from - 1]) this.make(home[from]!);
    for (let k = to; k < home.length; k++) {
      if (home[k]) this.make(home[k]!);
      if (this.blockNodes[k]!.length > 0) break;
    }
  }

  /**
   * Puts blocks from..to of a render's result at the end of the content (and the lists)
   * in waiting groups, up to WAITING_GROUPS_PER_FRAME of them, and has those near the view
   * made. Returns the end of the blocks put in.
   */
  private appendWaiting(result: Blocks, from: number, to: number, baseFolder: string): number {
    this.notStale();
    const groups: HTMLElement[] = [];
    const pxPerChar = this.madeChars > 0 ? this.madeHeight / this.madeChars : FIRST_PX_PER_CHAR;
    const observer = (this.nearView ??= new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!(entry.target instanceof HTMLElement)) continue;
          if (entry.isIntersecting) this.near.add(entry.target);
          else this.near.delete(entry.target);
        }
        this.makeNear();
      },
      { root: this.root, rootMargin: `${NEAR_VIEW_PX}px 0px` },
    ));
    let before = this.content.childElementCount;
    let k = from;
    for (let end = k; k < to && groups.length < WAITING_GROUPS_PER_FRAME; k = end) {
      const group = newGroup();
      group.classList.add(WAITING_CLASS);
      const most = before++ < FIRST_GROUPS ? FIRST_GROUP_CHARS : WAITING_GROUP_CHARS;
      let chars = 0;
      while (end < to && (end === k || chars + result.blocks[end]!.length <= most)) chars += result.blocks[end++]!.length;
      group.style.height = `${Math.round(chars * pxPerChar)}px`;
      groups.push(group);
      this.waitingBase.set(group, baseFolder);
      this.blockNodes.push(...Array.from({ length: end - k }, () => []));
      this.blockHome.push(...Array.from({ length: end - k }, () => group));
    }
    this.blockHtml.push(...result.blocks.slice(from, k));
    this.blockLines.push(...result.lines.slice(from, k));
    this.content.append(...groups);
    this.sourceMapStale = true;
    for (const group of groups) observer.observe(group);
    this.placeWanted();
    return k;
  }

  /**
   * Makes the waiting groups near the view, nearest first, for about MAKE_BUDGET_MS
   * (at least one group); the rest after the next frame.
   */
  private makeNear(): void {
    if (this.nearPending || this.holdNear !== null) return;
    const started = performance.now();
    const viewTop = this.root.getBoundingClientRect().top;
    const distance = (group: HTMLElement) => Math.abs(group.getBoundingClientRect().top - viewTop);
    const queue = [...this.near].filter((group) => this.waitingBase.has(group)).sort((a, b) => distance(a) - distance(b));
    this.near = new Set(queue);
    for (const [k, group] of queue.entries()) {
      if (k > 0 && performance.now() - started > MAKE_BUDGET_MS) {
        this.nearPending = true;
        void afterFrame().then(() => {
          this.nearPending = false;
          this.makeNear();
        });
        return;
      }
      this.near.delete(group);
      this.make(group);
    }
  }

  /** The first waiting group in the content, if any. */
  private firstWaiting(): HTMLElement | null {
    return this.blockHome.find((home) => home !== null) ?? null;
  }

  /**
   * Makes a waiting group's blocks into nodes. A group above the view keeps what the
   * view shows in place; with `learn`, its height refines the guess for new groups.
   */
  private make(group: HTMLElement, learn = true): void {
    const p = pipeline;
    const from = this.blockHome.indexOf(group);
    if (!p || from < 0) return;
    let to = from;
    while (to < this.blockHome.length && this.blockHome[to] === group) to++;
    const html = this.blockHtml.slice(from, to);
    const { fragment, nodes } = this.makeBlocks(p, html, this.waitingBase.get(group) ?? "");
    const viewTop = this.root.getBoundingClientRect().top;
    const was = group.getBoundingClientRect();
    const scrolled = this.root.scrollTop;
    group.replaceChildren(fragment);
    group.classList.remove(WAITING_CLASS);
    group.style.removeProperty("height");
    this.waitingBase.delete(group);
    this.near.delete(group);
    this.nearView?.unobserve(group);
    this.blockNodes.splice(from, to - from, ...nodes);
    this.blockHome.fill(null, from, to);
    this.sourceMapStale = true;
    if (learn || was.top < viewTop) {
      const height = group.getBoundingClientRect().height;
      if (learn) {
        this.madeChars += html.reduce((n, h) => n + h.length, 0);
        this.madeHeight += height;
      }
      // Unless the engine anchored the scroll itself.
      if (was.top < viewTop && this.root.scrollTop === scrolled) {
        this.root.scrollTop += height - was.height;
        if (this.placedTop !== null && Math.abs(this.placedTop - scrolled) < 1) this.placedTop = this.root.scrollTop;
      }
    }
    const diagrams = this.renderMermaid(nodes.flat());
    this.pendingDiagrams = Promise.all([this.pendingDiagrams, diagrams]).then(() => undefined);
  }

  /** Makes the waiting groups of the blocks around a source line. */
  private makeAround(line: number): void {
    let k = 0;
    while (k + 1 < this.blockLines.length && this.blockLines[k + 1]! <= line) k++;
    for (const home of [this.blockHome[k], this.blockHome[k + 1]]) if (home) this.make(home);
  }

  /** Makes the waiting groups whose HTML may hold an element with the id. */
  private reveal(id: string): void {
    const wanted = [id, escapeHtml(id)];
    for (let k = 0; k < this.blockHome.length; k++) {
      const home = this.blockHome[k];
      if (!home || !wanted.some((w) => this.blockHtml[k]!.includes(w))) continue;
      this.make(home);
      // What shows above the target once it is scrolled to.
      let above = 0;
      for (let el = home.previousElementSibling; el instanceof HTMLElement && above < 2 * this.root.clientHeight; el = el.previousElementSibling) {
        if (this.waitingBase.has(el)) this.make(el, false);
        above += el.getBoundingClientRect().height;
      }
    }
    if (this.firstWaiting()) this.holdMaking();
  }

  /** Holds the making of groups near the view until the pane has not scrolled for a moment. */
  private holdMaking(): void {
    if (this.holdNear !== null) clearTimeout(this.holdNear);
    this.holdNear = setTimeout(() => {
      this.holdNear = null;
      this.makeNear();
    }, SCROLL_SETTLE_MS);
  }

  /** The task boxes in the waiting groups before a box of the content. */
  private waitingBoxesBefore(box: Element): number {
    const p = pipeline;
    let n = 0;
    for (let k = 0; k < this.blockHome.length && p; k++) {
      const home = this.blockHome[k];
      if (!home || !(home.compareDocumentPosition(box) & Node.DOCUMENT_POSITION_FOLLOWING)) continue;
      if (/input/i.test(this.blockHtml[k]!)) n += p.sanitize(this.blockHtml[k]!).querySelectorAll('input[type="checkbox"]').length;
    }
    return n;
  }

  /** Replaces the changed blocks at once; returns the nodes put in. */
  private applyAll(p: Pipeline, result: Blocks, baseFolder: string): Node[] {
    const { head, tail } = this.unchanged(result.blocks);
    const end = result.blocks.length - tail;
    const oldEnd = this.blockHtml.length - tail;
    this.settleWaiting(head, oldEnd);
    const before = this.firstNodeFrom(oldEnd);
    removeNodes(this.blockNodes.slice(head, oldEnd).flat());
    this.dropWaiting(this.blockHome.slice(head, oldEnd));
    const { fragment, nodes: made } = this.makeBlocks(p, result.blocks.slice(head, end), baseFolder);
    if (head === end) made.length = 0;
    this.insertNodes(fragment, before);
    this.blockNodes = [...this.blockNodes.slice(0, head), ...made, ...this.blockNodes.slice(oldEnd)];
    this.blockHome = [...this.blockHome.slice(0, head), ...made.map(() => null), ...this.blockHome.slice(oldEnd)];
    this.blockHtml = result.blocks.slice();
    this.blockLines = result.lines.slice();
    this.sourceMapStale = true;
    this.placeWanted();
    return made.flat();
  }

  /**
   * Replaces the changed blocks a slice of HTML at a time, giving the page its
   * thread back between slices: the first slice takes the place of the old
   * blocks, the others follow it. The content and its source map are whole
   * after every slice, so a newer render that starts meanwhile drops this one
   * and patches what is there. With `leading`, the result is the text's
   * leading part: it replaces everything after the blocks already shown, and
   * nothing when the content already starts with it. Returns the nodes put in,
   * or null when overtaken.
   */
  private async apply(p: Pipeline, result: Blocks, baseFolder: string, gen: number, leading = false): Promise<Node[] | null> {
    const same = this.unchanged(result.blocks);
    // Nothing new, or only the last block (maybe cut short) where the content shows one already.
    if (leading && same.head >= result.blocks.length - (this.blockHtml.length > same.head ? 1 : 0)) {
      this.notStale();
      return [];
    }
    const head = same.head;
    const tail = leading ? 0 : same.tail;
    const end = result.blocks.length - tail;
    const made: Node[] = [];
    let replace = this.blockHtml.length - tail - head;
    this.settleWaiting(head, head + replace);
    let sliceBytes = FIRST_SLICE_BYTES;
    // A long table goes in a group of rows at a time: the rows still to come (a big one's wait in its stand-in).
    let rows: { body: string; from: number; table: HTMLTableElement; tbody: HTMLTableSectionElement } | null = null;
    for (let i = head; i < end || replace > 0 || rows; ) {
      const started = performance.now();
      let bytes = 0;
      if (rows) {
        const from = rows.from;
        rows.from = this.appendRows(p, rows.tbody, rows.body, from, sliceBytes, baseFolder);
        bytes = rows.from - from;
        if (rows.from >= rows.body.length) {
          rows.table.removeAttribute("style");
          rows = null;
          this.blockHtml[i - 1] = result.blocks[i - 1]!;
        }
      } else if (this.keepWaiting && tail === 0 && (i >= end || !bigTable(result.blocks[i]!))) {
        // Blocks that end the content wait in groups, up to the next big table, a number of groups a frame.
        let j = i;
        while (j < end && !bigTable(result.blocks[j]!)) j++;
        this.removeBlocks(i, replace);
        if (replace > 0) this.windows = this.windows.filter((win) => win.table.isConnected);
        replace = 0;
        while (i < j) {
          i = this.appendWaiting(result, i, j, baseFolder);
          if (i < end) {
            await afterFrame();
            if (gen !== this.generation) return null;
          }
        }
        continue;
      } else {
        // A slice of blocks of about sliceBytes of HTML (at least one block); a
        // big table's first slice holds the table with its first rows.
        const table = i < end && result.blocks[i]!.length > sliceBytes ? tableParts(result.blocks[i]!) : null;
        let j = i;
        let html: string[];
        let rest: { body: string; from: number } | null = null;
        let ends: number[] = [];
        if (table) {
          ends = rowEnds(table.body);
          // A big table's rows wait for its stand-in: the table takes its first row only.
          const to = isBigTable(ends.length, headCells(table.head)) ? ends[0]! : rowsEnd(table.body, 0, sliceBytes);
          html = [table.head + table.body.slice(0, to) + table.tail];
          bytes = html[0]!.length;
          j++;
          if (to < table.body.length) rest = { body: table.body, from: to };
        } else {
          while (j < end && (j === i || bytes + result.blocks[j]!.length <= sliceBytes)) bytes += result.blocks[j++]!.length;
          html = result.blocks.slice(i, j);
        }
        const slice = j > i ? (table && plainHead(table.head) && plainRows(table.body.slice(0, rest?.from)) ? inertBlock(html[0]!) : this.makeBlocks(p, html, baseFolder)) : { fragment: null, nodes: [] };
        if (rest) {
          // Laid out once whole: each row group would lay the growing table out again.
          const table = slice.nodes[0]!.find((n): n is HTMLTableElement => n instanceof HTMLTableElement);
          const tbody = table?.tBodies[0];
          if (table && tbody) {
            if (isBigTable(ends.length, table.tHead?.rows[0]?.cells.length ?? 0)) {
              // The stand-in draws from the rows' HTML; the table gets the rest when needed.
              const win = new TableWindow(table, this.root, rest.body, rest.from, (html) => this.parseRows(p, html, baseFolder).filter((n): n is HTMLTableRowElement => n instanceof HTMLTableRowElement), ends);
              table.before(win.view);
              slice.nodes[0]!.splice(slice.nodes[0]!.indexOf(table), 0, win.view);
              this.windows.push(win);
              this.windowBase = baseFolder;
              rest = null;
            } else {
              table.style.display = "none";
              rows = { ...rest, table, tbody };
            }
          }
        }
        this.removeBlocks(i, replace);
        this.blockNodes.splice(i, 0, ...slice.nodes);
        this.blockHome.splice(i, 0, ...slice.nodes.map(() => null));
        if (slice.fragment) this.insertNodes(slice.fragment, this.firstNodeFrom(j));
        // A replaced big table's rows are let go.
        if (replace > 0) this.windows = this.windows.filter((win) => win.table.isConnected);
        for (const nodes of slice.nodes) made.push(...nodes);
        this.blockHtml.splice(i, 0, ...result.blocks.slice(i, j));
        this.blockLines.splice(i, 0, ...result.lines.slice(i, j));
        // A table still missing rows matches no block of a newer render.
        if (rest) this.blockHtml[j - 1] = "";
        this.sourceMapStale = true;
        this.placeWanted();
        replace = 0;
        i = j;
      }
      sliceBytes = nextSliceBytes(bytes, started, rows ? SLICE_BUDGET_MS : BLOCK_SLICE_BUDGET_MS);
      if (rows) {
        await nextTask();
        if (gen !== this.generation) return null;
      } else if (i < end) {
        // Blocks put in cost style, layout and paint in the frame that follows: the next slice
        // waits for that frame and keeps the whole of it near FRAME_BUDGET_MS.
        const drawn = await afterFrame();
        if (gen !== this.generation) return null;
        if (drawn) sliceBytes = Math.min(sliceBytes, Math.max(MIN_BLOCK_SLICE_BYTES, (bytes * FRAME_BUDGET_MS) / (performance.now() - started)));
      }
    }
    return made;
  }

  /** Settles when the diagrams of the last render have finished. */
  diagramsDone(): Promise<void> {
    return this.pendingDiagrams;
  }

  clear(): void {
    this.cancelEditRender();
    this.generation++;
    this.content.removeAttribute("aria-busy");
    this.notStale();
    this.content.replaceChildren();
    this.blockHtml = [];
    this.blockNodes = [];
    this.blockLines = [];
    this.blockHome = [];
    this.waitingBase.clear();
    this.near.clear();
    this.nearView?.disconnect();
    this.windows = [];
    this.sourceMap = [];
    this.sourceMapStale = false;
    this.wantedLine = this.keptLine = null;
  }

  getHtml(): string {
    void this.completeTables(true);
    const copy = this.content.cloneNode(true) as HTMLElement;
    for (const box of copy.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')) box.setAttribute("disabled", "");
    for (const view of copy.querySelectorAll(`.${WINDOW_CLASS}`)) view.remove();
    for (const table of copy.querySelectorAll(`[${WINDOW_ATTRIBUTE}]`)) table.removeAttribute(WINDOW_ATTRIBUTE);
    for (const group of copy.querySelectorAll(`:scope > .${GROUP_CLASS}`)) group.replaceWith(...group.childNodes);
    joinParagraphRuns(copy);
    return copy.innerHTML;
  }

  onCheckboxToggle(cb: (index: number, checked: boolean) => void): void {
    this.checkboxCb = cb;
  }

  /** The source map, rebuilt when the blocks changed since it was last built. */
  private map(): SourceMapEntry[] {
    if (this.sourceMapStale) this.buildSourceMap();
    return this.sourceMap;
  }

  private buildSourceMap(): void {
    this.sourceMapStale = false;
    this.sourceMap = [];
    const n = Math.min(this.blockNodes.length, this.blockLines.length);
    for (let k = 0; k < n; k++) {
      const el = this.blockHome[k] ?? this.blockNodes[k]!.find((node): node is HTMLElement => node instanceof HTMLElement && node.isConnected);
      if (el) this.sourceMap.push({ el, line: this.blockLines[k]! });
    }
  }

  getSourceMap(): readonly SourceMapEntry[] {
    return this.map();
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
      // A failed diagram throws without drawing an error picture into the page.
      suppressErrorRendering: true,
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
        const id = `mermaid-${stamp}-${i}`;
        try {
          const { svg } = await mermaid.render(id, source);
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
        } finally {
          removeRenderLeftovers(id, block);
        }
      }),
    );
  }

  private top(el: HTMLElement): number {
    return el.getBoundingClientRect().top - this.root.getBoundingClientRect().top + this.root.scrollTop;
  }

  /**
   * Shows a source line at the top, and keeps it there while the groups around it are
   * made and laid out (their heights differ from the estimates): placed again after each
   * frame until it stays put, the user scrolls the preview or KEEP_LINE_FRAMES have passed.
   */
  scrollToLine(line: number): void {
    this.placeAtLine(line);
    this.placedTop = this.root.scrollTop;
    this.keptLine = line;
    void this.keepLine();
  }

  private async keepLine(): Promise<void> {
    if (this.keeping) return;
    this.keeping = true;
    try {
      for (let n = 0, still = 0; n < KEEP_LINE_FRAMES && still < 2; n++) {
        await afterFrame();
        const line = this.keptLine;
        if (line === null || this.placedTop === null) return;
        const was = this.root.scrollTop;
        this.placeAtLine(line);
        this.placedTop = this.root.scrollTop;
        const settled = Math.abs(this.root.scrollTop - was) < 1 && this.near.size === 0 && !this.nearPending;
        still = settled ? still + 1 : 0;
      }
    } finally {
      this.keeping = false;
      this.keptLine = null;
    }
  }

  /**
   * Shows a source line at the top (the top for line 1 or less): now when no render is
   * under way, else as soon as the render has put the line's block in, and once more when
   * the render and its diagrams are done; the user's scrolling ends it.
   */
  placeAt(line: number): void {
    this.keptLine = null;
    this.wantedLine = line;
    this.topPlacedIn = -1;
    if (!this.content.hasAttribute("aria-busy")) this.placeWanted();
    this.settlePlaceAfter(this.generation);
  }

  /** Places the wanted line when the content has its block (or the line is the first). */
  private placeWanted(): void {
    const line = this.wantedLine;
    if (line === null) return;
    const busy = this.content.hasAttribute("aria-busy");
    // Each placing lays the content out: line 1 is placed once while a render runs.
    if (line <= 1 && busy && this.topPlacedIn === this.generation) return;
    const map: readonly SourceMapEntry[] = line <= 1 ? [] : this.map();
    const last = map[map.length - 1];
    if (line <= 1 || map.length === 0) {
      this.root.scrollTop = 0;
      this.placedTop = this.root.scrollTop;
      if (busy) this.topPlacedIn = this.generation;
    } else if (!busy || (last && last.line > line)) {
      this.scrollToLine(line);
    }
  }

  /** When render `gen` and its diagrams are done (and no newer one began), the wanted line is placed a last time. */
  private settlePlaceAfter(gen: number): void {
    void this.pendingDiagrams.then(() => {
      if (gen !== this.generation || this.wantedLine === null) return;
      this.placeWanted();
      this.wantedLine = null;
    });
  }

  private placeAtLine(line: number): void {
    this.makeAround(line);
    const map = this.map();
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
    if (!a || line <= 1) this.root.scrollTop = 0;
    else if (!b) this.root.scrollTop = this.top(a.el);
    else {
      const at = this.top(a.el);
      this.root.scrollTop = at + ((line - a.line) / (b.line - a.line)) * (this.top(b.el) - at);
    }
  }

  /** The source line (fractional) at the top of the view, or the one placeAt() is putting there; 1 before the first block. */
  getTopLine(): number {
    if (this.wantedLine !== null) return this.wantedLine;
    const map = this.map();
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
        // A block less than a pixel below the edge (sub-pixel layout) is at the top: its own line, not a fraction before it.
        if (nextTop > s + 1) {
          line = entry.line + (Math.max(0, s - top) / (nextTop - top)) * (next.line - entry.line);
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
        // The scroll scrollToLine made is not reported back, nor what the layout does to it while the line is kept.
        if (this.keptLine !== null || (this.placedTop !== null && Math.abs(this.root.scrollTop - this.placedTop) < 1)) return;
        this.placedTop = null;
        if (this.map().length === 0) return;
        cb(this.getTopLine());
      },
      { passive: true },
    );
  }


}
