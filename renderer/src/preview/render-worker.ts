// The preview's Markdown rendering, off the page's main thread: answers each
// {id, text} with {id, blocks, lines} (see renderBlocks), or {id, error}.
import { prepareMarkdown, renderBlocks } from "./markdown";

interface Request {
  id: number;
  text: string;
}

const scope = self as unknown as { onmessage: ((e: MessageEvent<Request>) => void) | null; postMessage(m: unknown): void };

scope.onmessage = (e) => {
  const { id, text } = e.data;
  void (async () => {
    try {
      await prepareMarkdown(text);
      scope.postMessage({ id, ...renderBlocks(text) });
    } catch (err) {
      scope.postMessage({ id, error: String(err) });
    }
  })();
};
