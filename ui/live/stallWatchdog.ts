// Backstop for the player's own recovery. A video that presents nothing for a while is moved
// past the hole it sits in (and asked to play again when the engine paused it); one that stays
// stuck (the engine stopped taking media, froze the element, or a break in the stream it
// cannot cross) is given up: the tile rebuilds its player at the live edge.
//
// Progress is media presented: frames counted by the engine, or the clock running at about
// real speed. A seek (the player's own gap jumps, its start at the live edge, this watchdog's
// nudges) moves the clock without playing anything, so a check with a seek in it proves
// nothing by the clock, and the count of checks without progress goes on through nudges.
import { createTicker, type Ticker } from './sharedTicker';

const CHECK_MS = 1000;
const NUDGE_AFTER = 3; // checks without progress
const GIVE_UP_AFTER = 8; // checks without progress once it has played
const START_GIVE_UP_AFTER = 20; // checks from the start without the first progress
const NUDGE_S = 0.1;
// A seek can show one new picture; playing shows a couple of dozen a second.
const MIN_FRAMES = 2;
// The clock's advance over a check, as a share of the time between checks, that counts as
// playing: a starved engine runs a little slow, a seek jumps far.
const MIN_SPEED = 0.3;
const MAX_SPEED = 2;

export const STALLED = 'stalled';
export const NOT_STARTED = 'did not start';
// Every tile is of a channel in the live feed, so its stream has not ended: an element that
// ends (a live playlist that says it ended, an EVENT playlist with its end tag) is a stall.
export const ENDED = 'ended while live';

/** Where to jump to from `time`, or null when nothing buffered lies ahead. */
export function skipTarget(buffered: TimeRanges, time: number): number | null {
  for (let i = 0; i < buffered.length; i++) {
    const start = buffered.start(i);
    const end = buffered.end(i);
    if (end <= time + NUDGE_S) continue;
    return start > time ? start + NUDGE_S : time + NUDGE_S;
  }
  return null;
}

/** One look at the element, taken every check. */
export interface StallReading {
  /** Seconds since the previous reading. */
  elapsed: number;
  time: number;
  /** Frames the engine presented (and dropped) so far; null where it does not count them. */
  frames: number | null;
  /**
   * Whether the element sought since the previous reading, or still is. The page has no
   * seeking control, so every seek is the player's or the watchdog's.
   */
  seeked: boolean;
  /** No progress is expected: the player does not ask for play, or the page is hidden. */
  idle: boolean;
}

export interface StallState {
  time: number | null;
  frames: number | null;
  stuck: number;
  played: boolean;
}

export type StallAction = 'wait' | 'nudge' | 'rebuild';

export const freshStallState = (): StallState => ({ time: null, frames: null, stuck: 0, played: false });

function madeProgress(before: StallState, now: StallReading): boolean {
  if (before.time === null) return false;
  const advance = now.time - before.time;
  const presented =
    now.frames !== null && before.frames !== null && now.frames - before.frames >= MIN_FRAMES && advance > 0;
  const ranOn = !now.seeked && advance >= MIN_SPEED * now.elapsed && advance <= MAX_SPEED * now.elapsed;
  return presented || ranOn;
}

/** One check of a video under a player that has been started. */
export function stallStep(state: StallState, reading: StallReading): StallAction {
  const progress = madeProgress(state, reading);
  state.time = reading.time;
  state.frames = reading.frames;
  if (reading.idle) {
    state.stuck = 0;
    return 'wait';
  }
  if (progress) {
    state.played = true;
    state.stuck = 0;
    return 'wait';
  }
  state.stuck += 1;
  if (state.stuck >= (state.played ? GIVE_UP_AFTER : START_GIVE_UP_AFTER)) return 'rebuild';
  return state.stuck % NUDGE_AFTER === 0 ? 'nudge' : 'wait';
}

const presentedFrames = (video: HTMLVideoElement): number | null =>
  typeof video.getVideoPlaybackQuality === 'function' ? video.getVideoPlaybackQuality().totalVideoFrames : null;

/** Checks every watched element on one timer, however many tiles there are. */
export const WATCHDOG_TICKER: Ticker = createTicker(CHECK_MS);

/**
 * Watches `video` from the player's start. `wantsPlay()` is false where the player accepts
 * standing still (the engine's policy refused to play). Calls `rebuild` once when it gives up,
 * with `STALLED` or `NOT_STARTED`, or as the element ends, with `ENDED`.
 */
export function watchForStalls(
  video: HTMLVideoElement,
  wantsPlay: () => boolean,
  rebuild: (why: string) => void,
  ticker: Ticker = WATCHDOG_TICKER,
): () => void {
  const state = freshStallState();
  let seeked = false;
  const onSeeking = () => {
    seeked = true;
  };
  video.addEventListener('seeking', onSeeking);
  // An end is known at once: no need to wait for the next check.
  const onEnded = () => {
    if (!wantsPlay()) return;
    stop();
    rebuild(ENDED);
  };
  video.addEventListener('ended', onEnded);
  let last = performance.now();

  const unsubscribe = ticker.subscribe(() => {
    const now = performance.now();
    const reading: StallReading = {
      elapsed: (now - last) / 1000,
      time: video.currentTime,
      frames: presentedFrames(video),
      seeked: seeked || video.seeking,
      idle: !wantsPlay() || document.visibilityState === 'hidden',
    };
    last = now;
    seeked = false;
    if (video.ended && wantsPlay()) {
      stop();
      rebuild(ENDED);
      return;
    }
    const action = stallStep(state, reading);
    if (action === 'nudge') {
      // The engine may have paused or frozen the element under a player that still wants play.
      if (video.paused) video.play()?.catch(() => undefined);
      const target = skipTarget(video.buffered, video.currentTime);
      if (target !== null) video.currentTime = target;
    } else if (action === 'rebuild') {
      stop();
      rebuild(state.played ? STALLED : NOT_STARTED);
    }
  });

  function stop() {
    unsubscribe();
    video.removeEventListener('seeking', onSeeking);
    video.removeEventListener('ended', onEnded);
  }
  return stop;
}
