// Emoji short-code names (gemoji) to their characters, built once.
import { gemoji } from "gemoji";

export const EMOJI_MAP: ReadonlyMap<string, string> = (() => {
  const map = new Map<string, string>();
  for (const entry of gemoji) for (const name of entry.names) if (!map.has(name)) map.set(name, entry.emoji);
  return map;
})();
