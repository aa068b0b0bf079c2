// The page's file operations: the flows behind the side bar's right-click
// menus and drags (rename, delete, new file and folder, delete several, delete
// a folder, convert, split, merge, move), the link repair after a rename or a
// move, and the three imports of the File menu. Each flow awaits its commands
// in turn and ends with one status text; a cancelled question ends it quietly.
//
// Unsaved edits are never lost to a failed operation: a file is deleted before
// its tab is closed, and the tabs of merged files are saved before they are read.
import { MergeDialog, SplitDialog } from "../dialogs/split-merge-dialogs";
import { flattenFiles, isSameOrInside, selfContainingMove } from "../shared/file-tree";
import { markdownNameFor, mergeDocuments, nameProblem, sanitizeFileName, splitOnHeading } from "../shared/file-ops";
import { basename, dirname } from "../shared/paths";
import { ImportAnswerSchema } from "../shared/schemas";
import {
  closeTabWithoutSaving,
  holdAutosave,
  openFile,
  repointTab,
  saveIfDirty,
  takeWrittenText,
  getActiveFilePath,
  tabText,
} from "./documents";
import { getTreeView, hooks } from "./registry";
import { findTabIndex, state } from "./state";
import { setStatus } from "./status";

let splitDialog: SplitDialog | null = null;
let mergeDialog: MergeDialog | null = null;

/** Builds the two dialogs (once, at start-up). */
export function createFileOpDialogs(): void {
  splitDialog ??= new SplitDialog();
  mergeDialog ??= new MergeDialog();
}

function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

// ---- rename, convert, move, link repair ----

export async function repairLinksAfterMove(oldPath: string, newPath: string): Promise<void> {
  const files = flattenFiles(state.currentTree).map((f) => f.path);
  let count: number;
  try {
    count = await window.api.repairLinks(oldPath, newPath, files);
  } catch (err) {
    console.warn("Link repair failed:", err);
    return;
  }
  if (!(count > 0)) return;
  const listed = new Set(files);
  for (const tab of [...state.tabs]) {
    const path = tab.filePath;
    if (!listed.has(path) || path === newPath || tab.dirty) continue;
    try {
      const read = await window.api.readFile(path);
      takeWrittenText(path, read.content);
    } catch {
      // The tab stays as it was.
    }
  }
}

export async function handleRename(path: string): Promise<void> {
  const oldName = basename(path);
  const name = await hooks.promptDialog("Rename File", oldName);
  if (!name || name === oldName) return;
  const problem = nameProblem(name);
  if (problem) {
    setStatus(`Rename failed: ${problem}`);
    return;
  }
  let newPath: string;
  try {
    newPath = await window.api.renameFile(path, name);
  } catch (err) {
    console.warn("Rename failed:", err);
    setStatus("Rename failed");
    return;
  }
  repointTab(path, newPath);
  if (getActiveFilePath() === newPath) setStatus(basename(newPath));
  hooks.onSessionSave();
  await repairLinksAfterMove(path, newPath);
}

export async function handleConvertToMarkdown(path: string): Promise<void> {
  const name = markdownNameFor(basename(path));
  try {
    const newPath = await window.api.renameFile(path, name);
    repointTab(path, newPath);
    hooks.onSessionSave();
    setStatus(`Converted to ${name}`);
  } catch (err) {
    console.warn("Convert failed:", err);
    setStatus("Convert failed");
  }
}

/** Every file path of the tree below a folder (for the link repair of a folder move). */
function filesBelow(folder: string): string[] {
  return flattenFiles(state.currentTree)
    .map((f) => f.path)
    .filter((p) => isSameOrInside(p, folder));
}

export async function handleMoveFiles(paths: string[], destination: string): Promise<void> {
  const looping = selfContainingMove(paths, destination);
  if (looping !== null) {
    setStatus(`Cannot move ${basename(looping)} into itself`);
    return;
  }
  let moved = 0;
  let alreadyThere = 0;
  for (const path of paths) {
    if (dirname(path) === destination) {
      alreadyThere++;
      continue;
    }
    const inner = filesBelow(path).filter((p) => p !== path);
    let newPath: string;
    try {
      newPath = await window.api.moveFile(path, destination, false);
    } catch (err) {
      console.warn(`Move of ${path} failed:`, err);
      continue;
    }
    moved++;
    repointTab(path, newPath);
    for (const p of inner) repointTab(p, newPath + p.slice(path.length));
    if (inner.length === 0) await repairLinksAfterMove(path, newPath);
    for (const p of inner) await repairLinksAfterMove(p, newPath + p.slice(path.length));
  }
  if (moved > 0) {
    setStatus(`Moved ${plural(moved, "file")}`);
    hooks.onSessionSave();
  } else if (alreadyThere === paths.length) {
    setStatus(`Already in ${basename(destination)}`);
  } else {
    setStatus("Move failed");
  }
}

// ---- delete ----

/**
 * Deletes one file, then closes its tab without saving. The tab's autosave is
 * held meanwhile, so a failed delete leaves the tab and its edits as they were.
 */
async function deleteThenClose(path: string): Promise<void> {
  const resume = holdAutosave(path);
  try {
    await window.api.deleteFile(path);
  } catch (err) {
    resume();
    throw err;
  }
  resume();
  closeTabWithoutSaving(path);
}

export async function handleDelete(path: string): Promise<void> {
  const name = basename(path);
  const ok = await hooks.confirmDialog("Delete File", `Delete "${name}"? This cannot be undone.`, "Delete", true);
  if (!ok) return;
  try {
    await deleteThenClose(path);
    setStatus(`Deleted ${name}`);
  } catch (err) {
    console.warn("Delete failed:", err);
    setStatus("Delete failed");
  }
}

export async function handleDeleteMultiple(paths: string[]): Promise<void> {
  const ok = await hooks.confirmDialog("Delete Files", `Delete ${paths.length} files? This cannot be undone.`, "Delete", true);
  if (!ok) return;
  let count = 0;
  for (const path of paths) {
    try {
      await deleteThenClose(path);
      count++;
    } catch (err) {
      console.warn(`Delete of ${path} failed:`, err);
    }
  }
  setStatus(`Deleted ${plural(count, "file")}`);
}

export async function handleDeleteFolder(folder: string): Promise<void> {
  const name = basename(folder);
  const ok = await hooks.confirmDialog(
    "Delete Folder",
    `Delete folder "${name}" and all its contents? This cannot be undone.\n\nOnly folders containing exclusively markdown files can be deleted.`,
    "Delete",
    true,
  );
  if (!ok) return;
  const inside = state.tabs.map((t) => t.filePath).filter((p) => p.startsWith(folder + "/"));
  const resumes = inside.map((p) => holdAutosave(p));
  try {
    await window.api.deleteFolder(folder);
  } catch (err) {
    for (const resume of resumes) resume();
    setStatus(`Delete failed: ${errorText(err)}`);
    return;
  }
  for (const resume of resumes) resume();
  for (const p of inside) closeTabWithoutSaving(p);
  setStatus(`Deleted folder ${name}`);
}

// ---- create ----

export async function handleCreateFile(folder: string): Promise<void> {
  const name = await hooks.promptDialog("New File", "untitled.md");
  if (!name) return;
  const problem = nameProblem(name, true);
  if (problem) {
    setStatus(`Failed to create file: ${problem}`);
    return;
  }
  let path: string;
  try {
    path = await window.api.createFile(folder, name);
  } catch (err) {
    console.warn("Failed to create file:", err);
    setStatus("Failed to create file");
    return;
  }
  await openFile(path);
}

export async function handleCreateFolder(folder: string): Promise<void> {
  const name = await hooks.promptDialog("New Folder", "");
  if (!name) return;
  try {
    const problem = nameProblem(name);
    if (problem) throw new Error(problem);
    const path = await window.api.createFolder(folder, name);
    getTreeView().pinFolder(path);
    setStatus(`Created folder ${name}`);
    if (state.currentFolder !== null) {
      const result = await window.api.restoreFolder(state.currentFolder);
      if (result) {
        state.currentTree = result.tree;
        getTreeView().update(result.tree);
      }
    }
  } catch (err) {
    setStatus(`Failed to create folder: ${errorText(err)}`);
  }
}

// ---- split and merge ----

export async function handleSplitFile(path: string): Promise<void> {
  let content: string;
  try {
    content = (await window.api.readFile(path)).content;
  } catch (err) {
    console.warn("Failed to read file:", err);
    setStatus("Failed to read file");
    return;
  }
  // An open tab's unsaved text is what the user sees: split that.
  const tab = state.tabs[findTabIndex(path)];
  if (tab?.dirty) content = tabText(tab);
  const answer = await splitDialog!.open(path, content);
  if (!answer) return;
  const sections = splitOnHeading(content, answer.level);
  if (sections.length <= 1) {
    setStatus("No splits found");
    return;
  }
  const folder = dirname(path);
  let count = 0;
  for (const section of sections) {
    const name = sanitizeFileName(section.title) || `section-${count + 1}`;
    try {
      const created = await window.api.createFile(folder, `${name}.md`);
      await window.api.writeFile(created, section.content);
      count++;
    } catch (err) {
      console.warn(`Section ${section.title} skipped:`, err);
    }
  }
  setStatus(`Split into ${plural(count, "file")}`);
}

export async function handleMergeFiles(paths: string[]): Promise<void> {
  const request = await mergeDialog!.open(paths);
  if (!request) return;
  if (request.files.length < 2) {
    setStatus("Choose at least two files to merge");
    return;
  }
  const newName = request.newFileName?.trim() || "merged.md";
  if (request.outputMode === "new") {
    const problem = nameProblem(newName, true);
    if (problem) {
      setStatus(`Failed to write merged file: ${problem}`);
      return;
    }
  }
  // The merge reads from disk: unsaved edits of the merged files go there first.
  for (const path of request.files) {
    if (!(await saveIfDirty(path))) {
      setStatus(`Failed to save ${basename(path)}`);
      return;
    }
  }
  const documents: { fileName: string; content: string }[] = [];
  for (const path of request.files) {
    try {
      documents.push({ fileName: basename(path), content: (await window.api.readFile(path)).content });
    } catch (err) {
      console.warn(`Failed to read ${path}:`, err);
      setStatus(`Failed to read ${basename(path)}`);
      return;
    }
  }
  const merged = mergeDocuments(documents, request.separator);
  const first = request.files[0]!;
  let target: string;
  try {
    if (request.outputMode === "new") {
      target = await window.api.createFile(dirname(first), newName);
      await window.api.writeFile(target, merged);
    } else {
      target = first;
      await window.api.writeFile(first, merged);
      // The first tab's text was saved above and is part of the merge: it takes the result,
      // so a later autosave cannot write its old text over it.
      takeWrittenText(first, merged, true);
    }
  } catch (err) {
    console.warn("Failed to write merged file:", err);
    setStatus("Failed to write merged file");
    return;
  }
  await openFile(target);
  if (request.deleteAfterMerge) {
    const doomed = request.outputMode === "new" ? request.files : request.files.slice(1);
    for (const path of doomed) {
      try {
        await deleteThenClose(path);
      } catch (err) {
        console.warn(`Delete of ${path} failed:`, err);
      }
    }
  }
  getTreeView().clearSelection();
  setStatus(`Merged ${documents.length} files`);
}

// ---- imports ----

async function runImport(call: () => Promise<unknown>, failure: string): Promise<void> {
  const known = new Set(flattenFiles(state.currentTree).map((f) => f.path));
  let answer: unknown;
  try {
    answer = await call();
  } catch (err) {
    console.warn(`${failure}:`, err);
    setStatus(errorText(err).includes("folder") ? "Open a folder first" : failure);
    return;
  }
  if (answer === null || answer === undefined) return;
  const parsed = ImportAnswerSchema.safeParse(answer);
  if (!parsed.success) {
    console.warn(`${failure}: unexpected answer`, answer);
    setStatus(failure);
    return;
  }
  const path = typeof parsed.data === "string" ? parsed.data : parsed.data.path;
  const warning = typeof parsed.data === "string" ? null : parsed.data.warning;
  await openFile(path);
  if (getActiveFilePath() !== path) return;
  const name = basename(path);
  if (known.has(path)) setStatus(`${name} is already in the folder`);
  else if (warning) setStatus(`Imported ${name}, but the document was cut short: ${warning}`);
  else setStatus(`Imported ${name}`);
}

export const handleImportMarkdown = () => runImport(() => window.api.importMarkdown(), "Import failed");
export const handleImportDocx = () => runImport(() => window.api.importDocx(), "DOCX import failed");
export const handleImportPdf = () => runImport(() => window.api.importPdf(), "PDF import failed");
