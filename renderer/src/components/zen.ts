// Zen mode: the frame hides, the toolbar and side bar slide in on hover, and
// the native side goes full screen without its menu.
const HIDE_DELAY = 300;
let zenMode = false;
let strips: HTMLElement[] = [];
let sidebarLeave: ((e: MouseEvent) => void) | null = null;

function el(id: string): HTMLElement | null {
  return document.getElementById(id);
}

function hideLater(target: HTMLElement, cls: string, keepOver: (HTMLElement | null)[]): void {
  setTimeout(() => {
    if (keepOver.some((k) => k?.matches(":hover"))) return;
    target.classList.remove(cls);
  }, HIDE_DELAY);
}

export function isZenMode(): boolean {
  return zenMode;
}

export function toggleZenMode(): void {
  const app = el("app");
  const toolbar = el("toolbar");
  const sidebar = el("sidebar");
  if (!app || !toolbar || !sidebar) return;
  zenMode = !zenMode;
  app.classList.toggle("zen", zenMode);
  if (zenMode) {
    const top = document.createElement("div");
    top.className = "zen-trigger-top";
    const left = document.createElement("div");
    left.className = "zen-trigger-left";
    top.addEventListener("mouseenter", () => toolbar.classList.add("zen-toolbar-visible"));
    top.addEventListener("mouseleave", () => hideLater(toolbar, "zen-toolbar-visible", [toolbar]));
    left.addEventListener("mouseenter", () => sidebar.classList.add("zen-sidebar-visible"));
    left.addEventListener("mouseleave", () => hideLater(sidebar, "zen-sidebar-visible", [sidebar]));
    sidebarLeave = () => hideLater(sidebar, "zen-sidebar-visible", [sidebar, left]);
    sidebar.addEventListener("mouseleave", sidebarLeave);
    app.append(top, left);
    strips = [top, left];
  } else {
    for (const s of strips) s.remove();
    strips = [];
    toolbar.classList.remove("zen-toolbar-visible");
    sidebar.classList.remove("zen-sidebar-visible");
    if (sidebarLeave) sidebar.removeEventListener("mouseleave", sidebarLeave);
    sidebarLeave = null;
  }
  void window.api.setZenMode(zenMode);
}

/** A file chosen in the tree hides the zen side bar at once. */
export function hideZenSidebar(): void {
  el("sidebar")?.classList.remove("zen-sidebar-visible");
}

/** The pointer leaving the toolbar hides it at once (zen mode only). */
export function onToolbarLeave(): void {
  if (zenMode) el("toolbar")?.classList.remove("zen-toolbar-visible");
}
