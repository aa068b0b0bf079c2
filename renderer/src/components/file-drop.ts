// Markdown files dropped onto the window from the desktop open as tabs. The
// native side delivers the drop's paths as "drag:*" events.
import { onDragDropEvent, type DragDropEvent } from "../bridge/client";
import { isMarkdownFile } from "../shared/paths";

export function setupFileDrop(app: HTMLElement, open: (path: string) => void, subscribe = onDragDropEvent): () => void {
  return subscribe((event: DragDropEvent) => {
    switch (event.kind) {
      case "enter":
      case "over":
        app.classList.add("drag-over");
        break;
      case "leave":
        app.classList.remove("drag-over");
        break;
      case "drop":
        app.classList.remove("drag-over");
        for (const path of event.paths) if (isMarkdownFile(path)) open(path);
        break;
    }
  });
}
