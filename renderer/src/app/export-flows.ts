// Getting the active document out: copy as HTML, export as HTML or DOCX, and
// print (which is also how a PDF is made). Each flow renders the active
// document into the preview first, also in the edit view, where it stays hidden.
import { basename } from "../shared/paths";
import { DIAGRAM_WAIT_LIMIT_MS, collectDiagramPictures, waitForDiagrams } from "../export/diagram-images";
import { buildExportHtml, exportFileName, exportTitle, replaceMermaidFences } from "../export/export-logic";
import { baseFolderOf } from "./documents";
import { getEditor, getPreview } from "./registry";
import { activeTab } from "./state";
import { setStatus } from "./status";

interface Rendered {
  path: string;
  text: string;
  /** Diagrams still not drawn when the wait ran out. */
  unfinished: number;
}

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Renders the active document's text into the preview and waits for its
 * diagrams, at most `DIAGRAM_WAIT_LIMIT_MS` in all. Null without an active tab.
 */
async function renderForOutput(): Promise<Rendered | null> {
  const tab = activeTab();
  if (!tab) return null;
  const path = tab.filePath;
  const text = getEditor().getContent();
  const preview = getPreview();
  const started = performance.now();
  preview.render(text, baseFolderOf(path));
  await Promise.race([preview.diagramsDone(), delay(DIAGRAM_WAIT_LIMIT_MS)]);
  // Big tables hold rows back while on screen only.
  await preview.completeTables();
  const left = Math.max(0, DIAGRAM_WAIT_LIMIT_MS - (performance.now() - started));
  const unfinished = await waitForDiagrams(left);
  if (unfinished > 0) setStatus("Diagrams are taking too long; exporting what is ready");
  return { path, text, unfinished };
}

function isEmpty(text: string): boolean {
  return text.trim() === "";
}

function exportedText(answer: string, unfinished: number): string {
  const done = `Exported to ${basename(answer)}`;
  if (unfinished === 0) return done;
  return `${done} (${unfinished === 1 ? "1 diagram was" : `${unfinished} diagrams were`} not ready)`;
}

/** The active document rendered for output and the preview's HTML of it; null when there is nothing. */
async function renderedHtml(): Promise<{ rendered: Rendered; html: string } | null> {
  const rendered = await renderForOutput();
  if (!rendered) return null;
  const html = getPreview().getHtml();
  if (isEmpty(html)) {
    setStatus("Nothing to export");
    return null;
  }
  return { rendered, html };
}

/**
 * Ctrl+Shift+C: the rendered document as HTML on the clipboard. The web view
 * accepts a clipboard write only while the key press still counts as the
 * user's, and rendering can take longer: so the write starts at once with a
 * clipboard item whose content follows when the rendering is done.
 */
export async function copyPreviewHtml(): Promise<void> {
  const ready = renderedHtml();
  const clip = navigator.clipboard;
  if (typeof ClipboardItem === "function" && typeof clip?.write === "function") {
    const blob = ready.then((out) => {
      if (!out) throw new Error("nothing to copy");
      return new Blob([out.html], { type: "text/html" });
    });
    try {
      await clip.write([new ClipboardItem({ "text/html": blob })]);
      setStatus("Copied to clipboard");
      return;
    } catch {
      if (!(await ready)) return;
    }
  }
  const out = await ready;
  if (!out) return;
  await clip.writeText(out.html);
  setStatus("Copied HTML to clipboard");
}

/** Ctrl+Shift+E and File › Export As › HTML: a standalone page through the save dialog. */
export async function exportHtml(): Promise<void> {
  const out = await renderedHtml();
  if (!out) return;
  const { rendered, html } = out;
  const page = buildExportHtml(html, exportTitle(rendered.path));
  // A failure of the command reaches the page's handler of unhandled failures.
  const answer = await window.api.exportHtml(page, exportFileName(rendered.path, ".html"));
  if (answer) setStatus(exportedText(answer, rendered.unfinished));
}

/** Like renderForOutput, but an empty text stops first with "Nothing to export". */
async function renderDocumentText(): Promise<Rendered | null> {
  if (!activeTab()) return null;
  if (isEmpty(getEditor().getContent())) {
    setStatus("Nothing to export");
    return null;
  }
  return renderForOutput();
}

/** File › Export As › PDF: the web view's print dialog for the preview (which prints to PDF too). */
export async function handleExportPdf(): Promise<void> {
  if (await renderDocumentText()) window.print();
}

/** File › Export As › DOCX: the Markdown with its diagrams as pictures at twice their size. */
export async function handleExportDocx(): Promise<void> {
  const rendered = await renderDocumentText();
  if (!rendered) return;
  const pane = document.getElementById("preview-pane");
  const { images, slots } = pane ? await collectDiagramPictures(pane) : { images: [], slots: [] };
  const markdown = replaceMermaidFences(rendered.text, slots);
  let answer: string | null;
  try {
    answer = await window.api.exportDocx(markdown, exportFileName(rendered.path, ".docx"), images);
  } catch (err) {
    console.error("DOCX export failed:", err);
    setStatus("Export failed");
    return;
  }
  if (answer) setStatus(exportedText(answer, rendered.unfinished));
}
