/** Settles in a later task: the page gets its thread back (to draw, to take input) in between. */
export const nextTask = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));
