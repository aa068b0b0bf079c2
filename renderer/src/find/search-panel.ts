// The folder search panel of the side bar: a field whose searches run 300 ms
// after the last keystroke, and the hits grouped by file. Every text from a
// document (file names, hit lines) is set as text, never as markup.
import type { SearchMatch } from "../shared/schemas";
import { basename } from "../shared/paths";
import { MIN_QUERY_LENGTH, SEARCH_DEBOUNCE_MS, findQuery, groupMatches, resultCountText } from "./find-logic";

export class SearchPanel {
  readonly container: HTMLElement;
  readonly input: HTMLInputElement;
  readonly resultsList: HTMLElement;
  readonly countEl: HTMLElement;
  /** The trimmed text of the last search. */
  query = "";
  private searchFn: ((query: string) => Promise<SearchMatch[]>) | null = null;
  private selectCb: ((path: string, line: number) => void) | null = null;
  private closeCb: (() => void) | null = null;
  private searchTimeout: ReturnType<typeof setTimeout> | null = null;

  constructor(parent: HTMLElement) {
    this.container = document.createElement("div");
    this.container.className = "search-panel";

    const header = document.createElement("div");
    header.className = "search-panel-header";
    const back = document.createElement("button");
    back.type = "button";
    back.className = "sidebar-btn";
    back.textContent = "\u2190 Files";
    back.setAttribute("aria-label", "Back to file list");
    back.title = "Back to file list";
    back.addEventListener("click", () => this.closeCb?.());
    this.countEl = document.createElement("span");
    this.countEl.className = "search-count";
    header.append(back, this.countEl);

    const wrap = document.createElement("div");
    wrap.className = "search-input-wrap";
    this.input = document.createElement("input");
    this.input.type = "text";
    this.input.className = "search-input";
    this.input.placeholder = "Search in files\u2026";
    this.input.spellcheck = false;
    this.input.autocomplete = "off";
    wrap.appendChild(this.input);

    this.resultsList = document.createElement("div");
    this.resultsList.className = "search-results";
    this.container.append(header, wrap, this.resultsList);
    parent.appendChild(this.container);

    this.input.addEventListener("input", () => {
      if (this.searchTimeout !== null) clearTimeout(this.searchTimeout);
      this.searchTimeout = setTimeout(() => {
        this.searchTimeout = null;
        void this.runSearch();
      }, SEARCH_DEBOUNCE_MS);
    });
    this.input.addEventListener("keydown", (e) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      this.closeCb?.();
    });
    this.resultsList.addEventListener("click", (e) => {
      const item = (e.target as Element | null)?.closest<HTMLElement>(".search-result-item");
      if (!item || !this.resultsList.contains(item)) return;
      this.selectCb?.(item.dataset.path ?? "", Number(item.dataset.line));
    });
  }

  onSearch(fn: (query: string) => Promise<SearchMatch[]>): void {
    this.searchFn = fn;
  }
  onSelect(cb: (path: string, line: number) => void): void {
    this.selectCb = cb;
  }
  onClose(cb: () => void): void {
    this.closeCb = cb;
  }

  focus(): void {
    this.input.focus();
    this.input.select();
  }

  private async runSearch(): Promise<void> {
    this.query = this.input.value.trim();
    if (this.query.length < MIN_QUERY_LENGTH || !this.searchFn) {
      this.resultsList.replaceChildren();
      this.countEl.textContent = "";
      return;
    }
    const query = this.query;
    // A failure is left to the page's handler of unhandled failures; the old results stay.
    const matches = await this.searchFn(query);
    this.draw(matches, query);
  }

  private draw(matches: readonly SearchMatch[], query: string): void {
    this.countEl.textContent = resultCountText(matches.length);
    const nodes: HTMLElement[] = [];
    for (const group of groupMatches(matches)) {
      const header = document.createElement("div");
      header.className = "search-file-header";
      header.textContent = basename(group.filePath);
      header.title = group.filePath;
      nodes.push(header);
      for (const m of group.matches) {
        const item = document.createElement("div");
        item.className = "search-result-item";
        item.dataset.path = m.filePath;
        item.dataset.line = String(m.line);
        const num = document.createElement("span");
        num.className = "search-line-num";
        num.textContent = `${m.line}:`;
        const text = document.createElement("span");
        text.className = "search-match-text";
        const at = findQuery(m.text, query);
        if (at) {
          const mark = document.createElement("mark");
          mark.className = "search-highlight";
          mark.textContent = m.text.slice(at[0], at[1]);
          text.append(m.text.slice(0, at[0]), mark, m.text.slice(at[1]));
        } else {
          text.textContent = m.text;
        }
        item.append(num, text);
        nodes.push(item);
      }
    }
    this.resultsList.replaceChildren(...nodes);
  }
}
