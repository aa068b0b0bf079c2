// Column resize handles: drag to set a pane's width within its limits.
export function makeResizable(
  handle: HTMLElement,
  pane: HTMLElement,
  side: "left" | "right",
  min: number,
  max?: number,
  container?: HTMLElement,
): void {
  handle.addEventListener("mousedown", (e) => {
    e.preventDefault();
    const startX = e.clientX;
    const startWidth = pane.getBoundingClientRect().width;
    document.body.classList.add("resizing");
    handle.classList.add("dragging");
    const move = (ev: MouseEvent) => {
      const change = side === "left" ? ev.clientX - startX : startX - ev.clientX;
      let width = Math.max(min, startWidth + change);
      if (max !== undefined) width = Math.min(max, width);
      if (container) width = Math.min(width, container.getBoundingClientRect().width * 0.8);
      pane.style.width = `${width}px`;
      pane.style.flex = "none";
    };
    const up = () => {
      document.removeEventListener("mousemove", move);
      document.removeEventListener("mouseup", up);
      document.body.classList.remove("resizing");
      handle.classList.remove("dragging");
    };
    document.addEventListener("mousemove", move);
    document.addEventListener("mouseup", up);
  });
}
