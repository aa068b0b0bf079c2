// WebKitGTK has no requestIdleCallback. Without it the editor's background parse
// runs in 100 ms slices; with this one each idle call gets a 30 ms deadline, so
// a slice takes the library's shortest (25 ms) and the frame around it stays
// under 50 ms. Imported before the editor's modules.
const IDLE_SLICE_MS = 30;

if (typeof globalThis.requestIdleCallback === "undefined") {
  globalThis.requestIdleCallback = (callback: IdleRequestCallback): number =>
    window.setTimeout(() => {
      const start = performance.now();
      callback({ didTimeout: false, timeRemaining: () => Math.max(0, IDLE_SLICE_MS - (performance.now() - start)) });
    }, 0);
  globalThis.cancelIdleCallback = (handle: number): void => window.clearTimeout(handle);
}

export {};
