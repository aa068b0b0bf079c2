// Large and pathological Markdown documents for the render tests and the
// preview benchmark. Deterministic: the same size gives the same text.

const WORDS = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau".split(" ");

function rng(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
}

function sentence(r, n) {
  const out = [];
  for (let i = 0; i < n; i++) {
    let w = WORDS[Math.floor(r() * WORDS.length)];
    const k = r();
    if (k < 0.04) w = `**${w}**`;
    else if (k < 0.08) w = `*${w}*`;
    else if (k < 0.1) w = `\`${w}()\``;
    else if (k < 0.12) w = `[${w}](https://example.com/${w})`;
    else if (k < 0.13) w = `https://www.example.org/${w}`;
    out.push(w);
  }
  return out.join(" ");
}

const SECTIONS = [
  (r, i) => `## Section ${i}\n\n${sentence(r, 40)}\n${sentence(r, 30)}\n`,
  (r) => `${sentence(r, 60)}\n${sentence(r, 50)}\n`,
  (r) => `- ${sentence(r, 8)}\n- ${sentence(r, 10)}\n  - ${sentence(r, 6)}\n- [ ] ${sentence(r, 5)}\n- [x] ${sentence(r, 5)}\n`,
  (r) => `1. ${sentence(r, 8)}\n2. ${sentence(r, 9)}\n3. ${sentence(r, 7)}\n`,
  (r) => `> ${sentence(r, 20)}\n> ${sentence(r, 15)}\n`,
  () => "```js\nfunction add(a, b) {\n  return a + b; // sum\n}\n```\n",
  (r) => `| Name | Value | Note |\n|:-----|------:|:----:|\n| ${sentence(r, 1)} | 1 | ${sentence(r, 2)} |\n| ${sentence(r, 1)} | 2 | ${sentence(r, 2)} |\n`,
  (r) => `Setext ${sentence(r, 4)}\n---------\n`,
  () => "***\n",
  (r) => `<div class="note">\n${sentence(r, 10)}\n</div>\n`,
  (r) => `> [!NOTE]\n> ${sentence(r, 12)}\n`,
  (r) => `### Heading ${sentence(r, 3)}\n`,
];

/** A mixed document of about `bytes` bytes. */
export function mixedDocument(bytes, seed = 17) {
  const r = rng(seed);
  const parts = ["# Big document\n"];
  let size = parts[0].length;
  for (let i = 0; size < bytes; i++) {
    const block = SECTIONS[Math.floor(r() * SECTIONS.length)](r, i) + "\n";
    parts.push(block);
    size += block.length;
  }
  return parts.join("\n");
}

/** A table of `cols` columns by `rows` rows. */
export function wideTable(cols, rows) {
  const head = [];
  const rule = [];
  for (let c = 0; c < cols; c++) {
    head.push(`H${c}`);
    rule.push(c % 3 === 0 ? ":---" : c % 3 === 1 ? "---:" : ":---:");
  }
  const lines = [`| ${head.join(" | ")} |`, `| ${rule.join(" | ")} |`];
  for (let r = 0; r < rows; r++) {
    const cells = [];
    for (let c = 0; c < cols; c++) cells.push(`${r}.${c}`);
    lines.push(`| ${cells.join(" | ")} |`);
  }
  return lines.join("\n") + "\n";
}

/** `depth` block quotes nested in one another. */
export function nestedQuotes(depth) {
  return `${">".repeat(depth)} deep\n`;
}
