// One interval for many subscribers: with hundreds of tiles, one timer instead of hundreds,
// each waking the page on its own. The period is cut in slices and each subscriber is checked
// in its own slice, once a period: no single task checks every tile, so a key press waits for
// at most one slice's checks. It runs only while someone listens.
export interface Ticker {
  /** Calls `tick` once a period until the returned function is called. */
  subscribe(tick: () => void): () => void;
  /** Subscribers now; for tests and diagnostics. */
  size(): number;
}

export function createTicker(periodMs: number, slices = 10): Ticker {
  const groups: Set<() => void>[] = Array.from({ length: slices }, () => new Set());
  let count = 0;
  let next = 0; // the slice a new subscriber joins
  let beat = 0;
  let timer: ReturnType<typeof setInterval> | undefined;
  const run = () => {
    const group = groups[beat];
    beat = (beat + 1) % slices;
    // A subscriber that leaves or joins during a beat does not change this beat.
    for (const tick of [...group]) {
      if (!group.has(tick)) continue;
      try {
        tick();
      } catch (error) {
        // One broken subscriber must not stop the others' checks.
        console.error(error);
      }
    }
  };
  return {
    subscribe(tick) {
      // The same function twice is two subscriptions.
      const own = () => tick();
      const group = groups[next];
      next = (next + 1) % slices;
      group.add(own);
      count += 1;
      timer ??= setInterval(run, periodMs / slices);
      return () => {
        if (!group.delete(own)) return;
        count -= 1;
        if (count === 0 && timer !== undefined) {
          clearInterval(timer);
          timer = undefined;
        }
      };
    },
    size: () => count,
  };
}
