/** Settles in a later task: the page gets its thread back (to draw, to take input) in between. */
export const nextTask = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/** How long afterFrame waits for a frame before it settles anyway (a hidden page draws none). */
const FRAME_WAIT_MS = 100;

/**
 * Settles in a task after the next frame has been drawn: work started there
 * shares no frame with work done before. True when a frame came; false when
 * the page is hidden or no frame came within FRAME_WAIT_MS.
 */
export function afterFrame(): Promise<boolean> {
  if (document.visibilityState === "hidden") return nextTask().then(() => false);
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      cancelAnimationFrame(frame);
      resolve(false);
    }, FRAME_WAIT_MS);
    const frame = requestAnimationFrame(() => {
      clearTimeout(timer);
      setTimeout(() => resolve(true), 0);
    });
  });
}
