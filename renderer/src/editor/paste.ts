// What a paste holds, read from the paste event or, where the web view hands a paste
// that holds a picture over with no items at all, from the clipboard itself.

/** Text when any item has text; else the last picture (item index and type); else nothing. */
export type PasteChoice = { kind: "text"; item: number } | { kind: "image"; item: number; type: string } | null;

/** Chooses from the types of each clipboard item: text wins over pictures. */
export function choosePaste(items: readonly (readonly string[])[]): PasteChoice {
  const text = items.findIndex((types) => types.includes("text/plain"));
  if (text >= 0) return { kind: "text", item: text };
  for (let i = items.length - 1; i >= 0; i--) {
    const type = [...items[i]!].reverse().find((t) => t.startsWith("image/"));
    if (type) return { kind: "image", item: i, type };
  }
  return null;
}

/** The base64 payload of a blob (its data URL after the first comma). */
export function blobBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? "");
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

/**
 * Reads the clipboard for a paste whose event carried no items. Must be called while the
 * paste event is dispatched (the read needs the user's paste). Answers the text, or the
 * base64 of the picture, or null when the clipboard holds neither or cannot be read.
 */
export async function readClipboardPaste(): Promise<{ text: string } | { image: string } | null> {
  const clipboard = navigator.clipboard;
  if (typeof clipboard?.read !== "function") return null;
  try {
    const items = await clipboard.read();
    const choice = choosePaste(items.map((i) => i.types));
    if (!choice) return null;
    const item = items[choice.item]!;
    if (choice.kind === "text") return { text: await (await item.getType("text/plain")).text() };
    return { image: await blobBase64(await item.getType(choice.type)) };
  } catch (err) {
    console.warn("The clipboard could not be read:", err);
    return null;
  }
}
