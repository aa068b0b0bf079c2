// The preview's render pipeline in one piece (Markdown parser, extensions and
// sanitiser), imported on demand by the preview with its first document.
export { leadingPart, markdownReady, markdownToHtml, prepareMarkdown, renderBlocks, renderMarkdown } from "./markdown";
export { rewriteImageSources, sanitize } from "./sanitize";
