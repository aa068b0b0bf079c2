// Diagrams of the preview as PNG pictures for the DOCX export, and the bounded
// wait for diagrams that are still being drawn.
import type { ExportImage } from "../shared/schemas";

const SVG_NS = "http://www.w3.org/2000/svg";
const PENDING = ".mermaid-block:not(.mermaid-rendered)";

/** How long an export waits for diagrams before it goes on with what is ready. */
export const DIAGRAM_WAIT_LIMIT_MS = 10_000;

function pendingDiagrams(root: ParentNode): number {
  let n = 0;
  for (const block of root.querySelectorAll(PENDING)) if (!block.querySelector(".mermaid-error")) n++;
  return n;
}

/**
 * Resolves once no diagram of the page is pending: first checked 200 ms after
 * the call, then every 100 ms. Gives up after `limitMs`; the answer is the
 * number of diagrams still pending then (0 when all finished).
 */
export function waitForDiagrams(limitMs = DIAGRAM_WAIT_LIMIT_MS, root: ParentNode = document): Promise<number> {
  const started = performance.now();
  return new Promise((resolve) => {
    const check = () => {
      const pending = pendingDiagrams(root);
      if (pending === 0 || performance.now() - started >= limitMs) resolve(pending);
      else setTimeout(check, 100);
    };
    setTimeout(check, 200);
  });
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error("Failed to render SVG to canvas"));
    img.src = url;
  });
}

/** Draws an image URL on a canvas at twice the given size and encodes it as PNG. */
export async function rasterizeSvg(url: string, width: number, height: number): Promise<ExportImage> {
  const img = await loadImage(url);
  const canvas = document.createElement("canvas");
  canvas.width = width * 2;
  canvas.height = height * 2;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("Failed to render SVG to canvas");
  ctx.scale(2, 2);
  ctx.drawImage(img, 0, 0, width, height);
  const dataUrl = canvas.toDataURL("image/png");
  const comma = dataUrl.indexOf(",");
  const data = comma >= 0 ? dataUrl.slice(comma + 1) : "";
  if (data === "") throw new Error("Failed to render SVG to canvas");
  return { data, width, height };
}

/**
 * HTML labels (foreignObject) make a drawn SVG taint the canvas in WebKit, so
 * the copy carries each label as SVG text at the label's centre instead.
 */
function labelsAsText(svg: SVGSVGElement): void {
  for (const fo of [...svg.querySelectorAll("foreignObject")]) {
    const num = (name: string) => Number(fo.getAttribute(name) ?? 0) || 0;
    const label = (fo.textContent ?? "").replace(/\s+/g, " ").trim();
    const parent = fo.parentNode;
    if (!parent) continue;
    if (label !== "") {
      const text = document.createElementNS(SVG_NS, "text");
      text.setAttribute("x", String(num("x") + num("width") / 2));
      text.setAttribute("y", String(num("y") + num("height") / 2));
      text.setAttribute("text-anchor", "middle");
      text.setAttribute("dominant-baseline", "central");
      text.setAttribute("font-family", "sans-serif");
      text.setAttribute("font-size", "14");
      text.setAttribute("fill", "#333333");
      text.textContent = label;
      parent.insertBefore(text, fo);
    }
    fo.remove();
  }
}

/** Measures, copies and rasterises one diagram; the picture is twice the laid-out size. */
export async function svgToPng(svg: SVGSVGElement): Promise<ExportImage> {
  const rect = svg.getBoundingClientRect();
  const width = Math.ceil(rect.width) || 400;
  const height = Math.ceil(rect.height) || 300;
  const clone = svg.cloneNode(true) as SVGSVGElement;
  clone.setAttribute("width", String(width));
  clone.setAttribute("height", String(height));
  if (!clone.getAttribute("xmlns")) clone.setAttribute("xmlns", SVG_NS);
  labelsAsText(clone);
  const xml = new XMLSerializer().serializeToString(clone);
  // A data: URL: the page's policy admits it as a picture source, a blob: URL not.
  const url = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(xml)}`;
  return rasterizeSvg(url, width, height);
}

export interface DiagramPictures {
  /** The pictures, in document order. */
  images: ExportImage[];
  /** Per diagram block of the container, in order: the index of its picture, or null. */
  slots: (number | null)[];
}

/**
 * One picture per drawn diagram in the container, in document order; a diagram
 * that failed to draw or to rasterise gets none (null in `slots`).
 */
export async function collectDiagramPictures(container: ParentNode): Promise<DiagramPictures> {
  const images: ExportImage[] = [];
  const slots: (number | null)[] = [];
  for (const block of container.querySelectorAll(".mermaid-block")) {
    const svg = block.classList.contains("mermaid-rendered") ? block.querySelector("svg") : null;
    let slot: number | null = null;
    if (svg) {
      try {
        images.push(await svgToPng(svg));
        slot = images.length - 1;
      } catch (err) {
        console.warn("Diagram picture skipped:", err);
      }
    }
    slots.push(slot);
  }
  return { images, slots };
}

export async function collectDiagramImages(container: ParentNode): Promise<ExportImage[]> {
  return (await collectDiagramPictures(container)).images;
}
