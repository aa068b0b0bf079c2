// The preview's Markdown rendering, off the page's main thread: answers each
// {id, text} with {id, blocks, lines} (see renderBlocks), or {id, error}. With
// firstScreen set, a long text's leading part is answered first, marked partial.
// A request that a newer one overtook is dropped unanswered.
import { leadingPart, prepareMarkdown, renderBlocks } from "./markdown";
import { nextTask } from "../shared/next-task";

interface Request {
  id: number;
  text: string;
  firstScreen?: boolean;
}

/** About this much text (bytes) renders first: more than a screen's worth. */
const FIRST_SCREEN_BYTES = 12 * 1024;

const scope = self as unknown as { onmessage: ((e: MessageEvent<Request>) => void) | null; postMessage(m: unknown): void };

let latest = 0;
async function answer({ id, text, firstScreen }: Request): Promise<void> {
  // Lets queued requests arrive, so that an overtaken one is seen as such.
  await nextTask();
  if (id !== latest) return;
  const cut = firstScreen ? leadingPart(text, FIRST_SCREEN_BYTES) : text.length;
  if (cut < text.length) {
    const part = text.slice(0, cut);
    await prepareMarkdown(part);
    if (id !== latest) return;
    scope.postMessage({ id, partial: true, ...renderBlocks(part) });
    await nextTask();
    if (id !== latest) return;
  }
  await prepareMarkdown(text);
  if (id !== latest) return;
  scope.postMessage({ id, ...renderBlocks(text) });
}

scope.onmessage = (e) => {
  latest = e.data.id;
  answer(e.data).catch((err: unknown) => scope.postMessage({ id: e.data.id, error: String(err) }));
};
