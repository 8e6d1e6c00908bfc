// Players are started at a bounded rate. Each start builds a media pipeline on the page's
// thread; hundreds at once (a sign-in to a large network) would hold the page for seconds, so
// a burst starts at once and the rest follow one per interval, each in a task of its own, in
// the order asked. Every tile still gets its player; a tile gone before its turn takes none.
//
// A player is also "starting" until it has played, given up or had its time: while as many as
// `maxStarting` are, the next one waits. A starting player costs the page most (its pipeline,
// its first segments, its caps); when the engine is slow to bring players up, more of them at
// once only make each slower, until the watchdog gives up on them and starts them all again.
// Tear-downs run in tasks of their own too, so a reload of every tile never holds the page.
import type { PlayerEvents, StartTilePlayer, TilePlayerControl } from './tilePlayerFacility';

export interface Pace {
  /** Starts allowed back to back after a quiet spell. */
  burst: number;
  /** One more start allowed per this many milliseconds. */
  intervalMs: number;
  /** Players at most between their start and their first played second. */
  maxStarting: number;
  /** A player counts as starting for this long at most. */
  startingMs: number;
}

// 12 tiles (the usual network) start together; beyond that about ten a second, with at most
// 12 not yet playing: a usual network starts at once, a large one as fast as its players play.
export const TILE_START_PACE: Pace = { burst: 12, intervalMs: 100, maxStarting: 12, startingMs: 8000 };

export function pacedTilePlayer(
  start: StartTilePlayer,
  { burst, intervalMs, maxStarting, startingMs }: Pace,
): StartTilePlayer {
  const waiting: (() => void)[] = [];
  let tokens = burst;
  let filledAt = performance.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let starting = 0;

  const refill = () => {
    const now = performance.now();
    const gained = Math.floor((now - filledAt) / intervalMs);
    if (gained > 0) {
      tokens = Math.min(burst, tokens + gained);
      filledAt = tokens === burst ? now : filledAt + gained * intervalMs;
    }
  };
  const schedule = () => {
    // With every slot taken, the next start waits for a slot to be given back (see `slot`).
    if (timer !== undefined || waiting.length === 0 || starting >= maxStarting) return;
    refill();
    const delay = tokens > 0 ? 0 : Math.max(0, filledAt + intervalMs - performance.now());
    timer = setTimeout(() => {
      timer = undefined;
      refill();
      if (tokens > 0 && waiting.length > 0 && starting < maxStarting) {
        tokens -= 1;
        waiting.shift()!();
      }
      schedule();
    }, delay);
  };

  /** Takes a starting slot; the returned function gives it back, once. */
  const slot = () => {
    starting += 1;
    let held = true;
    const release = () => {
      if (!held) return;
      held = false;
      clearTimeout(expiry);
      starting -= 1;
      schedule();
    };
    const expiry = setTimeout(release, startingMs);
    return release;
  };

  return (video, address, settings, events) => {
    let running: TilePlayerControl | null = null;
    let release: (() => void) | null = null;
    let gone = false;
    const begin = () => {
      if (gone) return;
      const done = (release = slot());
      const told: PlayerEvents = {
        rebuild: (why) => (done(), events.rebuild(why)),
        refused: (why) => (done(), events.refused(why)),
        played: () => (done(), events.played()),
      };
      running = start(video, address, settings, told);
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
        release?.();
        const stopping = running;
        running = null;
        if (stopping) setTimeout(() => stopping.destroy(), 0);
      },
    };
  };
}
