// A right-click menu: one fixed element at the end of the body, shown at the
// pointer with a list of items and separators. It closes on a choice, a click
// elsewhere, Escape, a scroll or when the window loses focus.
export interface MenuItem {
  label: string;
  action: () => void;
  danger?: boolean;
}
export type MenuEntry = MenuItem | "separator";

/** Puts a shown menu at (x, y), moved up or left as far as it takes to stay inside the window. */
export function placeInWindow(el: HTMLElement, x: number, y: number): void {
  const { width, height } = el.getBoundingClientRect();
  el.style.left = `${Math.max(0, Math.min(x, window.innerWidth - width - 4))}px`;
  el.style.top = `${Math.max(0, Math.min(y, window.innerHeight - height - 4))}px`;
}

export class PopupMenu {
  readonly el: HTMLElement;

  constructor() {
    this.el = document.createElement("div");
    this.el.className = "context-menu";
    this.el.setAttribute("role", "menu");
    this.el.style.display = "none";
    document.body.appendChild(this.el);
    const close = () => this.hide();
    document.addEventListener("mousedown", (e) => {
      if (!this.el.contains(e.target as Node)) close();
    });
    document.addEventListener("keydown", (e) => {
      if (e.key === "Escape" && this.isVisible()) close();
    });
    window.addEventListener("blur", close);
    document.addEventListener("scroll", close, true);
  }

  isVisible(): boolean {
    return this.el.style.display !== "none";
  }

  show(x: number, y: number, entries: MenuEntry[]): void {
    const nodes = entries.map((entry) => {
      if (entry === "separator") {
        const sep = document.createElement("div");
        sep.className = "context-menu-separator";
        return sep;
      }
      const b = document.createElement("button");
      b.type = "button";
      b.className = `context-menu-item${entry.danger ? " danger" : ""}`;
      b.setAttribute("role", "menuitem");
      b.textContent = entry.label;
      b.addEventListener("click", () => {
        this.hide();
        entry.action();
      });
      return b;
    });
    this.el.replaceChildren(...nodes);
    this.el.style.display = "block";
    placeInWindow(this.el, x, y);
  }

  hide(): void {
    this.el.style.display = "none";
    this.el.replaceChildren();
  }
}
