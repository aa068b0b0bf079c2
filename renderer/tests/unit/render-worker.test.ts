import { test } from "node:test";
import assert from "node:assert/strict";
import { loadAllRenderParts, renderBlocks } from "../../src/preview/markdown";

interface Answer {
  id: number;
  partial?: boolean;
  blocks?: string[];
  lines?: number[];
  error?: string;
}

test("the render worker answers a long text's leading part first and drops overtaken requests", async () => {
  await loadAllRenderParts();
  const answers: Answer[] = [];
  let arrived: () => void = () => {};
  const scope = { onmessage: null as ((e: { data: unknown }) => void) | null, postMessage: (m: Answer) => (answers.push(m), arrived()) };
  (globalThis as { self?: unknown }).self = scope;
  await import("../../src/preview/render-worker");
  const send = (data: unknown) => scope.onmessage!({ data });
  const next = (n: number) =>
    new Promise<void>((resolve) => {
      arrived = () => answers.length >= n && resolve();
      arrived();
    });

  // Reference links resolve only with the whole text: the leading part renders them as text.
  const paras = Array.from({ length: 3000 }, (_, i) => `Para ${i} links [here][r].\n`);
  const text = `# Title\n\n${paras.join("\n")}\n[r]: https://example.com/r\n`;
  send({ id: 1, text, firstScreen: true });
  await next(2);
  const [part, whole] = answers;
  assert.equal(part!.partial, true);
  assert.ok(part!.blocks!.length > 10 && part!.blocks!.length < whole!.blocks!.length / 2, `${part!.blocks!.length} of ${whole!.blocks!.length}`);
  assert.doesNotMatch(part!.blocks![1]!, /href/);
  assert.deepEqual({ blocks: whole!.blocks, lines: whole!.lines }, renderBlocks(text));
  assert.equal(whole!.partial, undefined);

  // Three requests queued while the worker was busy (one task each): only the newest is answered.
  answers.length = 0;
  for (const data of [{ id: 2, text: "old" }, { id: 3, text: text.replace("Para 0", "Older"), firstScreen: true }, { id: 4, text: "# New\n" }]) {
    setTimeout(() => send(data), 0);
  }
  await next(1);
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.deepEqual(answers, [{ id: 4, ...renderBlocks("# New\n") }]);
});
