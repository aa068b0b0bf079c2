// The 29 slash commands offered after "/" at a line start or after a space.
import type { Completion } from "@codemirror/autocomplete";
import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { generateToc } from "./text-helpers";

export type SlashApply =
  | { kind: "text"; text: string }
  | { kind: "wrap"; prefix: string; suffix: string; placeholder: string }
  | { kind: "block"; text: string; offset: number }
  | { kind: "toc" };

export interface SlashCommand {
  label: string;
  displayLabel: string;
  detail: string;
  apply: SlashApply;
  section: string;
}

const F = "```";
const text = (t: string): SlashApply => ({ kind: "text", text: t });
const wrap = (prefix: string, suffix: string, placeholder: string): SlashApply => ({ kind: "wrap", prefix, suffix, placeholder });
const block = (t: string, offset: number): SlashApply => ({ kind: "block", text: t, offset });
const alert = (kind: string) => block(`> [!${kind}]\n> `, `> [!${kind}]\n> `.length);
const tableText = "| Column 1 | Column 2 | Column 3 |\n|----------|----------|----------|\n|          |          |          |\n";
const detailsText = "<details>\n<summary>Summary</summary>\n\n\n</details>\n";

export const SLASH_COMMANDS: readonly SlashCommand[] = [
  ...[1, 2, 3, 4, 5, 6].map((n) => ({
    label: `/h${n}`,
    displayLabel: `Heading ${n}`,
    detail: "#".repeat(n),
    apply: text(`${"#".repeat(n)} `),
    section: "Headings",
  })),
  { label: "/bold", displayLabel: "Bold", detail: "**text**", apply: wrap("**", "**", "text"), section: "Formatting" },
  { label: "/italic", displayLabel: "Italic", detail: "*text*", apply: wrap("*", "*", "text"), section: "Formatting" },
  { label: "/strikethrough", displayLabel: "Strikethrough", detail: "~~text~~", apply: wrap("~~", "~~", "text"), section: "Formatting" },
  { label: "/inline", displayLabel: "Inline Code", detail: "`code`", apply: wrap("`", "`", "code"), section: "Formatting" },
  { label: "/code", displayLabel: "Code Block", detail: F, apply: block(`${F}\n\n${F}\n`, 4), section: "Blocks" },
  { label: "/quote", displayLabel: "Blockquote", detail: ">", apply: text("> "), section: "Blocks" },
  { label: "/ul", displayLabel: "Bullet List", detail: "- item", apply: text("- "), section: "Blocks" },
  { label: "/ol", displayLabel: "Numbered List", detail: "1. item", apply: text("1. "), section: "Blocks" },
  { label: "/task", displayLabel: "Task List", detail: "- [ ] task", apply: text("- [ ] "), section: "Blocks" },
  { label: "/hr", displayLabel: "Divider", detail: "---", apply: text("---\n"), section: "Blocks" },
  { label: "/link", displayLabel: "Link", detail: "[text](url)", apply: wrap("[", "](url)", "text"), section: "Insert" },
  { label: "/image", displayLabel: "Image", detail: "![alt](url)", apply: wrap("![", "](url)", "alt"), section: "Insert" },
  { label: "/table", displayLabel: "Table", detail: "| col |", apply: block(tableText, 2), section: "Insert" },
  { label: "/math", displayLabel: "Math Block", detail: "$$...$$", apply: block("$$\n\n$$\n", 3), section: "Insert" },
  { label: "/mermaid", displayLabel: "Mermaid Diagram", detail: `${F}mermaid`, apply: block(`${F}mermaid\n\n${F}\n`, 11), section: "Insert" },
  { label: "/note", displayLabel: "Note Alert", detail: "> [!NOTE]", apply: alert("NOTE"), section: "Insert" },
  { label: "/tip", displayLabel: "Tip Alert", detail: "> [!TIP]", apply: alert("TIP"), section: "Insert" },
  { label: "/important", displayLabel: "Important Alert", detail: "> [!IMPORTANT]", apply: alert("IMPORTANT"), section: "Insert" },
  { label: "/warning", displayLabel: "Warning Alert", detail: "> [!WARNING]", apply: alert("WARNING"), section: "Insert" },
  { label: "/caution", displayLabel: "Caution Alert", detail: "> [!CAUTION]", apply: alert("CAUTION"), section: "Insert" },
  {
    label: "/details",
    displayLabel: "Collapsed Section",
    detail: "<details>",
    apply: block(detailsText, "<details>\n<summary>Summary</summary>\n\n".length),
    section: "Insert",
  },
  { label: "/footnote", displayLabel: "Footnote", detail: "[^1]", apply: wrap("[^", "]", "1"), section: "Insert" },
  { label: "/toc", displayLabel: "Table of Contents", detail: "Generate TOC", apply: { kind: "toc" }, section: "Insert" },
];

/** Replaces the typed command [from, to) as the command says. */
export function applySlashCommand(view: EditorView, cmd: SlashCommand, from: number, to: number): void {
  const a = cmd.apply;
  const dispatch = (insert: string, anchor: number, head = anchor) =>
    view.dispatch({ changes: { from, to, insert }, selection: EditorSelection.single(anchor, head), userEvent: "input.complete" });
  switch (a.kind) {
    case "text":
      dispatch(a.text, from + a.text.length);
      break;
    case "wrap": {
      const start = from + a.prefix.length;
      dispatch(a.prefix + a.placeholder + a.suffix, start, start + a.placeholder.length);
      break;
    }
    case "block":
      dispatch(a.text, from + a.offset);
      break;
    case "toc": {
      const toc = generateToc(view.state.doc.toString());
      if (toc === "") return;
      dispatch(`${toc}\n`, from + toc.length + 1);
      break;
    }
  }
}

/**
 * Whether a slash command answers what was typed after "/": a prefix of its
 * name ("h2", "tab") or of its title or a word of it ("head", "heading 2", "list").
 */
export function slashMatches(query: string, cmd: Pick<SlashCommand, "label" | "displayLabel">): boolean {
  const q = query.toLowerCase().replace(/^\//, "");
  if (q === "") return true;
  const title = cmd.displayLabel.toLowerCase();
  if (cmd.label.slice(1).toLowerCase().startsWith(q) || title.startsWith(q) || title.replace(/\s+/g, "").startsWith(q)) return true;
  return title.split(/\s+/).some((word) => word.startsWith(q));
}

export function slashCompletions(): Completion[] {
  return SLASH_COMMANDS.map((cmd) => ({
    label: cmd.label,
    displayLabel: cmd.displayLabel,
    detail: cmd.detail,
    section: cmd.section,
    apply: (view: EditorView, _c: Completion, from: number, to: number) => applySlashCommand(view, cmd, from, to),
  }));
}
