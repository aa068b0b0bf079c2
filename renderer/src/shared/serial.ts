/** Runs work one piece at a time, in call order. */
export type Serial = <T>(work: () => Promise<T>) => Promise<T>;

/** A queue: each work starts after every earlier one has ended, whether it failed or not. */
export function serial(): Serial {
  let queue: Promise<unknown> = Promise.resolve();
  return (work) => {
    const run = queue.then(work, work);
    queue = run.catch(() => {});
    return run;
  };
}
