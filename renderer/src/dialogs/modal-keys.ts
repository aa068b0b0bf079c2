// While a dialog is shown it holds the keyboard: the focus stays inside it (Tab
// and Shift+Tab cycle through its controls), no key reaches the page behind it
// (only Escape travels on, to the handlers that close dialogs), and when the
// last dialog closes the focus goes back to where it was before.
//
// A dialog is an element with the role "dialog" in an overlay of the body (not
// one of a note in the preview); it is shown while neither it nor an ancestor
// has the class "hidden" and it has a box. Of several shown dialogs the last in
// document order is on top.
const DIALOG = 'body > * > [role="dialog"]';
const FOCUSABLE = 'button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])';

function isShown(el: Element): boolean {
  return el.isConnected && el.closest(".hidden") === null && el.getClientRects().length > 0;
}

/** The shown dialog on top, or null. */
export function topDialog(): HTMLElement | null {
  const shown = [...document.querySelectorAll<HTMLElement>(DIALOG)].filter(isShown);
  return shown[shown.length - 1] ?? null;
}

function focusables(dialog: HTMLElement): HTMLElement[] {
  return [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => !(el as HTMLButtonElement).disabled && el.tabIndex >= 0 && isShown(el),
  );
}

/** Puts the focus on the dialog's first control, or on the dialog itself. */
function focusInto(dialog: HTMLElement): void {
  const first = focusables(dialog)[0];
  if (first) {
    first.focus();
    return;
  }
  if (!dialog.hasAttribute("tabindex")) dialog.tabIndex = -1;
  dialog.focus();
}

function cycle(dialog: HTMLElement, back: boolean): void {
  const list = focusables(dialog);
  if (list.length === 0) {
    focusInto(dialog);
    return;
  }
  const at = list.indexOf(document.activeElement as HTMLElement);
  const next = back ? (at <= 0 ? list.length - 1 : at - 1) : at < 0 || at === list.length - 1 ? 0 : at + 1;
  list[next]!.focus();
}

/** Where the focus was last outside every dialog: it goes back there when the dialogs close. */
let returnFocus: HTMLElement | null = null;
/** Gives an element the focus back (an editor puts its own caret back). */
let refocus: (el: HTMLElement) => void = (el) => el.focus();
const watched = new WeakSet<Element>();

function onKeyDown(e: KeyboardEvent): void {
  const dialog = topDialog();
  if (!dialog) return;
  if (e.key === "Tab") {
    e.preventDefault();
    e.stopPropagation();
    cycle(dialog, e.shiftKey);
    return;
  }
  if (e.target instanceof Node && dialog.contains(e.target)) return;
  // A key aimed behind the dialog: it does nothing there, and the focus moves in.
  focusInto(dialog);
  if (e.key === "Escape") return;
  e.preventDefault();
  e.stopPropagation();
}

function onFocusIn(e: FocusEvent): void {
  const dialog = topDialog();
  const target = e.target instanceof HTMLElement ? e.target : null;
  if (!dialog) {
    if (target) returnFocus = target;
    return;
  }
  if (!target || !dialog.contains(target)) focusInto(dialog);
}

/** After an overlay's class changed: a dialog that just showed takes the focus; the last to close hands it back. */
function onClassChange(): void {
  const dialog = topDialog();
  const active = document.activeElement;
  if (dialog) {
    if (!(active instanceof Node) || !dialog.contains(active)) {
      if (active instanceof HTMLElement && active !== document.body && !active.closest(DIALOG)) returnFocus = active;
      focusInto(dialog);
    }
    return;
  }
  // A dialog may have put the focus back itself, without the caret.
  const lost = !(active instanceof HTMLElement) || active === document.body || !isShown(active) || active === returnFocus;
  if (lost && returnFocus?.isConnected) refocus(returnFocus);
}

/** Watches a dialog's box and overlay; keys inside it, other than Escape, stay inside. */
function watchDialog(dialog: Element, observer: MutationObserver): void {
  if (watched.has(dialog)) return;
  watched.add(dialog);
  for (let el: Element | null = dialog; el && el !== document.body; el = el.parentElement) {
    observer.observe(el, { attributes: true, attributeFilter: ["class"] });
  }
  dialog.addEventListener("keydown", (e) => {
    if ((e as KeyboardEvent).key !== "Escape") e.stopPropagation();
  });
}

function watchAll(root: ParentNode, observer: MutationObserver): void {
  if (root instanceof Element && root.matches(DIALOG)) watchDialog(root, observer);
  for (const dialog of root.querySelectorAll(DIALOG)) watchDialog(dialog, observer);
}

/**
 * Installs the keyboard hold for every dialog of the page, present and future.
 * Once, at start-up. `restoreFocus` gives the focus back to where it was.
 */
export function holdKeyboardInDialogs(restoreFocus?: (el: HTMLElement) => void): void {
  if (restoreFocus) refocus = restoreFocus;
  const classes = new MutationObserver(onClassChange);
  watchAll(document, classes);
  // Dialogs are built once, some of them late; their overlays hang from the body or its children.
  new MutationObserver((records) => {
    for (const r of records) for (const node of r.addedNodes) if (node instanceof Element) watchAll(node, classes);
  }).observe(document.body, { childList: true, subtree: false });
  window.addEventListener("keydown", onKeyDown, true);
  document.addEventListener("focusin", onFocusIn, true);
}
