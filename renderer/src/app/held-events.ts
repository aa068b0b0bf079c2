// Folder events that arrive while the start-up restore is still reading: held until the
// restore has shown its folder, so that the restore's older tree never replaces a newer one
// and no change to an open file goes unseen.
import type { QuilletApi } from "../bridge/api";
import type { FileEntry } from "../shared/schemas";

type TreeHandler = (tree: FileEntry[]) => void;
type ModifiedHandler = (paths: string[]) => void;

export interface HeldFolderEvents {
  /** Delivers what was held (the last tree, every change in order), then passes events on. */
  release(onTree: TreeHandler, onModified: ModifiedHandler): void;
}

export function holdFolderEvents(
  api: Pick<QuilletApi, "onTreeUpdate" | "onFileModified">,
  cleanup: (() => void)[],
): HeldFolderEvents {
  let onTree: TreeHandler | null = null;
  let onModified: ModifiedHandler | null = null;
  let heldTree: FileEntry[] | null = null;
  const heldModified: string[][] = [];
  cleanup.push(
    api.onTreeUpdate((tree) => {
      if (onTree) onTree(tree);
      else heldTree = tree;
    }),
    api.onFileModified((paths) => {
      if (onModified) onModified(paths);
      else heldModified.push(paths);
    }),
  );
  return {
    release(tree, modified) {
      if (onTree) return;
      onTree = tree;
      onModified = modified;
      const last = heldTree;
      heldTree = null;
      if (last) tree(last);
      for (const paths of heldModified.splice(0)) modified(paths);
    },
  };
}
