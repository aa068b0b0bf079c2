// Gist paths: "gist://" + gist id + "/" + file name. The file name may hold "/".
import { GIST_PATH_PREFIX } from "./constants";

export interface GistPath {
  gistId: string;
  filename: string;
}

export function isGistPath(path: string): boolean {
  return path.startsWith(GIST_PATH_PREFIX);
}

/** Splits at the first "/" after the prefix; null for a non-gist path or one without a "/". */
export function parseGistPath(path: string): GistPath | null {
  if (!isGistPath(path)) return null;
  const rest = path.slice(GIST_PATH_PREFIX.length);
  const slash = rest.indexOf("/");
  if (slash < 0) return null;
  return { gistId: rest.slice(0, slash), filename: rest.slice(slash + 1) };
}

export function toGistPath(gistId: string, filename: string): string {
  return `${GIST_PATH_PREFIX}${gistId}/${filename}`;
}
