// Parses the folder trees that the native side sends as JSON text and answers each
// with its difference from the tree before, off the page's main thread.
import { diffTrees } from "../shared/tree-diff";
import { isFileTree, type FileEntry } from "../shared/schemas";
import type { TreeFeedReply, TreeFeedRequest } from "./tree-feed";

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<TreeFeedRequest>) => void) | null;
  postMessage(m: TreeFeedReply): void;
};

let base: FileEntry[] = [];

scope.onmessage = (e) => {
  const m = e.data;
  let tree: unknown;
  try {
    tree = JSON.parse(m.text);
    // A folder answer holds the tree beside the folder.
    if (m.kind === "base") tree = (tree as { tree?: unknown } | null)?.tree;
  } catch {
    tree = null;
  }
  if (!isFileTree(tree)) {
    if (m.kind === "base") base = [];
    else scope.postMessage({ gen: m.gen, changes: null });
    return;
  }
  if (m.kind === "base") {
    base = tree;
    return;
  }
  const changes = diffTrees(base, tree);
  base = tree;
  scope.postMessage({ gen: m.gen, changes });
};
