// The folder tree as the page holds it, kept in step with the native side. A folder
// answer sets it; each "tree:update" (the whole tree as JSON text) is parsed, checked
// and compared with the tree before in a worker, and only the changes are applied
// here, so a large folder never parses or rebuilds on the main thread per change.
import { applyChanges, diffTrees, type LevelChange } from "../shared/tree-diff";
import { isFileTree, type FileEntry } from "../shared/schemas";

export type TreeFeedRequest = { kind: "base" | "update"; gen: number; text: string };
export type TreeFeedReply = { gen: number; changes: LevelChange[] | null };

export class TreeFeed {
  private current: FileEntry[] = [];
  /** Counts folder answers; a worker reply about an older base is dropped. */
  private gen = 0;
  private worker: Worker | null | undefined;
  private readonly listeners = new Set<(tree: FileEntry[]) => void>();

  constructor(private readonly workerUrl: string | null) {}

  /** A folder answer's tree and the answer's JSON text, which the worker parses for itself. */
  setBase(tree: FileEntry[], text: string): void {
    this.current = tree;
    this.gen++;
    this.ensureWorker()?.postMessage({ kind: "base", gen: this.gen, text } satisfies TreeFeedRequest);
  }

  /** A "tree:update" payload, as JSON text. */
  update(text: string): void {
    const worker = this.ensureWorker();
    if (worker) {
      worker.postMessage({ kind: "update", gen: this.gen, text } satisfies TreeFeedRequest);
      return;
    }
    let tree: unknown;
    try {
      tree = JSON.parse(text);
    } catch {
      tree = null;
    }
    if (!isFileTree(tree)) {
      console.warn("Ignored event tree:update: unexpected payload");
      return;
    }
    this.apply(diffTrees(this.current, tree));
  }

  listen(cb: (tree: FileEntry[]) => void): () => void {
    this.listeners.add(cb);
    return () => this.listeners.delete(cb);
  }

  private apply(changes: LevelChange[]): void {
    if (changes.length === 0) return;
    this.current = applyChanges(this.current, changes);
    for (const cb of [...this.listeners]) {
      try {
        cb(this.current);
      } catch (err) {
        console.error("Handler of event tree:update failed:", err);
      }
    }
  }

  private ensureWorker(): Worker | null {
    if (this.worker !== undefined) return this.worker;
    this.worker = null;
    if (this.workerUrl === null || typeof Worker !== "function") return null;
    try {
      const worker = new Worker(this.workerUrl, { type: "module" });
      worker.onmessage = (e: MessageEvent<TreeFeedReply>) => {
        if (e.data.gen !== this.gen) return;
        if (e.data.changes === null) console.warn("Ignored event tree:update: unexpected payload");
        else this.apply(e.data.changes);
      };
      worker.onerror = (e) => {
        console.error("The tree worker cannot run; trees are compared on the page:", e.message);
        this.worker = null;
      };
      this.worker = worker;
    } catch (err) {
      console.error("No tree worker; trees are compared on the page:", err);
    }
    return this.worker;
  }
}
