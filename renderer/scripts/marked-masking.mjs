// An esbuild plugin for marked's inline lexer. Before it lexes a paragraph, marked
// masks escapes, code spans and known reference links in a copy of the text, one
// match at a time, building the whole copy again for each: a paragraph holding many
// of them costs its length times their number (seconds for a 100 KB paragraph).
// The patched lexer builds the copy once, with the same result, down to where the
// library's loop searches on after a replacement shorter than its match. The build
// fails when the library's code no longer reads as expected.
import fs from "node:fs";

const TARGET = /[\\/]node_modules[\\/]marked[\\/]lib[\\/]marked\.esm\.js$/;

const LOOPS = [
  [
    `        while ((match = this.tokenizer.rules.inline.reflinkSearch.exec(maskedSrc)) != null) {
          if (links.includes(match[0].slice(match[0].lastIndexOf("[") + 1, -1))) {
            maskedSrc = maskedSrc.slice(0, match.index) + "[" + "a".repeat(match[0].length - 2) + "]" + maskedSrc.slice(this.tokenizer.rules.inline.reflinkSearch.lastIndex);
          }
        }`,
    `        maskedSrc = maskAll(maskedSrc, this.tokenizer.rules.inline.reflinkSearch, (m) => links.includes(m.slice(m.lastIndexOf("[") + 1, -1)) ? "[" + "a".repeat(m.length - 2) + "]" : null);`,
  ],
  [
    `    while ((match = this.tokenizer.rules.inline.anyPunctuation.exec(maskedSrc)) != null) {
      maskedSrc = maskedSrc.slice(0, match.index) + "++" + maskedSrc.slice(this.tokenizer.rules.inline.anyPunctuation.lastIndex);
    }`,
    `    maskedSrc = maskAll(maskedSrc, this.tokenizer.rules.inline.anyPunctuation, () => "++");`,
  ],
  [
    `    while ((match = this.tokenizer.rules.inline.blockSkip.exec(maskedSrc)) != null) {
      maskedSrc = maskedSrc.slice(0, match.index) + "[" + "a".repeat(match[0].length - 2) + "]" + maskedSrc.slice(this.tokenizer.rules.inline.blockSkip.lastIndex);
    }`,
    `    maskedSrc = maskAll(maskedSrc, this.tokenizer.rules.inline.blockSkip, (m) => "[" + "a".repeat(m.length - 2) + "]");`,
  ],
];

// The masked copy in one pass. `replacement` gives a match's stand-in, or null to
// leave it. After a stand-in shorter than its match the library's loop went on
// searching the shortened text from the match's old end, that is as many
// characters further on: so does this one.
const MASK_ALL = `
function maskAll(text, re, replacement) {
  const parts = [];
  let copied = 0;
  let match;
  re.lastIndex = 0;
  while ((match = re.exec(text)) != null) {
    const stand = replacement(match[0]);
    if (stand === null) continue;
    const end = match.index + match[0].length;
    parts.push(text.slice(copied, match.index), stand);
    copied = end;
    if (stand.length < match[0].length) re.lastIndex = end + match[0].length - stand.length;
  }
  if (parts.length === 0) return text;
  parts.push(text.slice(copied));
  return parts.join("");
}
`;

export function patchMarkedMasking(source) {
  let out = source;
  for (const [original, replacement] of LOOPS) {
    const at = out.indexOf(original);
    if (at < 0 || out.indexOf(original, at + 1) >= 0) throw new Error("marked changed: review scripts/marked-masking.mjs");
    out = out.replace(original, () => replacement);
  }
  return out + MASK_ALL;
}

export const markedMaskingPlugin = {
  name: "marked-masking",
  setup(build) {
    build.onLoad({ filter: TARGET }, (args) => ({ contents: patchMarkedMasking(fs.readFileSync(args.path, "utf8")), loader: "js" }));
  },
};
