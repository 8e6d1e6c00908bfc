// Backstop for the player's own recovery. A playing video whose time has not moved for a
// while, with media buffered further on, is moved past the hole it sits in; one that stays
// stuck (the engine stopped taking media, a break in the stream it cannot cross) is given up:
// the tile starts a new player at the live edge.
const CHECK_MS = 1000;
const NUDGE_AFTER = 3; // checks without progress
const GIVE_UP_AFTER = 8; // checks without progress once it has played
const START_GIVE_UP_AFTER = 20; // checks from the start request without the first progress
const NUDGE_S = 0.1;
const MAX_PLAY_STEP_S = 5;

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

export interface StallState {
  last: number;
  stuck: number;
  played: boolean;
}

export type StallAction = 'wait' | 'nudge' | 'restart';

export const freshStallState = (): StallState => ({ last: -1, stuck: 0, played: false });

/**
 * One check of a video the player has asked to play. `idle` is true where no progress is
 * expected (paused by the page, seeking, ended, the page hidden).
 */
export function stallStep(state: StallState, time: number, idle: boolean): StallAction {
  if (idle) {
    state.last = time;
    state.stuck = 0;
    return 'wait';
  }
  if (time !== state.last) {
    // Playing moves the clock a little per check; the jump to the live edge is no proof of play.
    if (state.last >= 0 && time > state.last && time - state.last < MAX_PLAY_STEP_S) state.played = true;
    state.last = time;
    state.stuck = 0;
    return 'wait';
  }
  state.stuck += 1;
  if (state.stuck >= (state.played ? GIVE_UP_AFTER : START_GIVE_UP_AFTER)) return 'restart';
  return state.stuck % NUDGE_AFTER === 0 ? 'nudge' : 'wait';
}

/**
 * Watches `video` from the moment `wantsPlay()` says the player asked it to play; calls
 * `restart` once when it gives up.
 */
export function watchForStalls(
  video: HTMLVideoElement,
  wantsPlay: () => boolean,
  restart: (why: string) => void,
): () => void {
  const state = freshStallState();
  const timer = setInterval(() => {
    if (!wantsPlay()) return;
    // A paused element only counts as idle once it has played: before that, paused is where
    // a player that never gets going sits.
    const idle =
      (video.paused && state.played) || video.seeking || video.ended || document.visibilityState === 'hidden';
    const action = stallStep(state, video.currentTime, idle);
    if (action === 'nudge') {
      const target = skipTarget(video.buffered, video.currentTime);
      if (target !== null) video.currentTime = target;
    } else if (action === 'restart') {
      clearInterval(timer);
      restart(state.played ? 'parado' : 'não começou');
    }
  }, CHECK_MS);
  return () => clearInterval(timer);
}
