// Players are started at a bounded rate. Each start builds a media pipeline on the page's
// thread; hundreds at once (a sign-in to a large network) would hold the page for seconds, so
// a burst starts at once and the rest follow one per interval, each in a task of its own, in
// the order asked. Every tile still gets its player; a tile gone before its turn takes none.
import type { StartTilePlayer, TilePlayerControl } from './tilePlayerFacility';

export interface Pace {
  /** Starts allowed back to back after a quiet spell. */
  burst: number;
  /** One more start allowed per this many milliseconds. */
  intervalMs: number;
}

// 12 tiles (the usual network) start together; beyond that about ten a second.
export const TILE_START_PACE: Pace = { burst: 12, intervalMs: 100 };

export function pacedTilePlayer(start: StartTilePlayer, { burst, intervalMs }: Pace): StartTilePlayer {
  const waiting: (() => void)[] = [];
  let tokens = burst;
  let filledAt = performance.now();
  let timer: ReturnType<typeof setTimeout> | undefined;

  const refill = () => {
    const now = performance.now();
    const gained = Math.floor((now - filledAt) / intervalMs);
    if (gained > 0) {
      tokens = Math.min(burst, tokens + gained);
      filledAt = tokens === burst ? now : filledAt + gained * intervalMs;
    }
  };
  const schedule = () => {
    if (timer !== undefined || waiting.length === 0) return;
    refill();
    const delay = tokens > 0 ? 0 : Math.max(0, filledAt + intervalMs - performance.now());
    timer = setTimeout(() => {
      timer = undefined;
      refill();
      if (tokens > 0 && waiting.length > 0) {
        tokens -= 1;
        waiting.shift()!();
      }
      schedule();
    }, delay);
  };

  return (video, address, settings, events) => {
    let running: TilePlayerControl | null = null;
    let gone = false;
    const begin = () => {
      if (!gone) running = start(video, address, settings, events);
    };
    waiting.push(begin);
    schedule();
    return {
      // Before the start the level choice reads the settings of that moment anyway.
      setQuality: (quality) => running?.setQuality(quality),
      destroy: () => {
        gone = true;
        const at = waiting.indexOf(begin);
        if (at >= 0) waiting.splice(at, 1);
        running?.destroy();
        running = null;
      },
    };
  };
}
