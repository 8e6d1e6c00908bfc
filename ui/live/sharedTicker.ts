// One interval for many subscribers: with hundreds of tiles, one timer task a second that
// checks every player instead of hundreds of tasks, each waking the page on its own. It runs
// only while someone listens.
export interface Ticker {
  /** Calls `tick` on every beat until the returned function is called. */
  subscribe(tick: () => void): () => void;
  /** Subscribers now; for tests and diagnostics. */
  size(): number;
}

export function createTicker(periodMs: number): Ticker {
  const ticks = new Set<() => void>();
  let timer: ReturnType<typeof setInterval> | undefined;
  const beat = () => {
    // A subscriber that leaves or joins during a beat does not change this beat.
    for (const tick of [...ticks]) {
      if (!ticks.has(tick)) continue;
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
      ticks.add(own);
      timer ??= setInterval(beat, periodMs);
      return () => {
        ticks.delete(own);
        if (ticks.size === 0 && timer !== undefined) {
          clearInterval(timer);
          timer = undefined;
        }
      };
    },
    size: () => ticks.size,
  };
}
