// Emoji short-code names (gemoji) to their characters. The data is large, so it
// is loaded on first use (a short code in a document, or emoji completion).

let map: ReadonlyMap<string, string> | null = null;
let loading: Promise<ReadonlyMap<string, string>> | null = null;

/** The map when it has been loaded, else null. */
export function emojiMap(): ReadonlyMap<string, string> | null {
  return map;
}

/** Loads the map once; a failed load is retried on the next call. */
export function loadEmojiMap(): Promise<ReadonlyMap<string, string>> {
  if (map) return Promise.resolve(map);
  loading ??= import("gemoji").then(
    ({ gemoji }) => {
      const built = new Map<string, string>();
      for (const entry of gemoji) for (const name of entry.names) if (!built.has(name)) built.set(name, entry.emoji);
      map = built;
      return built;
    },
    (err: unknown) => {
      loading = null;
      throw err;
    },
  );
  return loading;
}
