// Clicks on links in the preview, and the guard that keeps the window on the
// page: no link, form or middle click navigates it anywhere.
import { isGistPath } from "../shared/gist-paths";
import { isMarkdownFile, resolveRelativePath } from "../shared/paths";

export interface LinkActions {
  activePath: () => string | null;
  openFile: (path: string) => void;
  openExternal: (url: string) => Promise<unknown>;
}

/** Asks the preview under the pane, with an id as detail, to make the blocks that may hold it. */
export const REVEAL_EVENT = "preview-reveal";

function linkOf(target: EventTarget | null): HTMLAnchorElement | null {
  return target instanceof Element ? target.closest("a") : null;
}

export function routeLink(href: string, pane: HTMLElement, actions: LinkActions): void {
  if (href === "") return;
  if (href.startsWith("http://") || href.startsWith("https://")) {
    actions.openExternal(href).catch((err: unknown) => console.error("Failed to open link:", err));
    return;
  }
  if (href.startsWith("#")) {
    const id = href.slice(1);
    // The preview makes the part that may hold the target, if it waits as HTML.
    pane.dispatchEvent(new CustomEvent(REVEAL_EVENT, { detail: id }));
    const target =
      [...pane.querySelectorAll<HTMLElement>("[id]")].find((el) => el.id === id) ?? document.getElementById(id);
    target?.scrollIntoView({ behavior: "smooth" });
    return;
  }
  const active = actions.activePath();
  if (active && !isGistPath(active) && isMarkdownFile(href)) actions.openFile(resolveRelativePath(active, href));
}

/** Routes clicks on preview links; installed once on #preview-pane. */
export function setupPreviewLinks(pane: HTMLElement, actions: LinkActions): void {
  document.addEventListener(
    "click",
    (e) => {
      const link = linkOf(e.target);
      if (!link || !pane.contains(link)) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      routeLink(link.getAttribute("href") ?? "", pane, actions);
    },
    true,
  );
}

/**
 * Refuses every navigation the page does not route itself: link clicks (any
 * button) that nobody handled, and form submissions.
 */
export function installNavigationGuard(): void {
  const refuse = (e: MouseEvent) => {
    const link = linkOf(e.target);
    if (link && link.hasAttribute("href")) e.preventDefault();
  };
  document.addEventListener("click", refuse);
  document.addEventListener("auxclick", refuse);
  document.addEventListener("submit", (e) => e.preventDefault(), true);
}
