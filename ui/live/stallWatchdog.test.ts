import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ENDED,
  freshStallState,
  NOT_STARTED,
  skipTarget,
  stallStep,
  STALLED,
  watchForStalls,
  type StallAction,
  type StallReading,
} from './stallWatchdog';

const ranges = (...pairs: [number, number][]): TimeRanges => ({
  length: pairs.length,
  start: (i: number) => pairs[i]![0],
  end: (i: number) => pairs[i]![1],
});

it.each<[string, TimeRanges, number, number | null]>([
  ['nothing buffered', ranges(), 0.2, null],
  ['stuck before the first range: jump into it', ranges([0.45, 8]), 0.2, 0.55],
  ['stuck at the end of a range, more after a hole', ranges([0, 0.2], [0.6, 8]), 0.2, 0.7],
  ['stuck inside a range: nudge forward', ranges([0, 8]), 0.2, 0.30000000000000004],
  ['all buffered media behind the play position', ranges([0, 4]), 4, null],
])('%s', (_name, buffered, time, target) => {
  expect(skipTarget(buffered, time)).toBe(target);
});

// One reading a second. `frames` is the engine's count of presented frames (null: not counted).
type Step = Partial<StallReading> & { time: number };
const reading = (step: Step): StallReading => ({ elapsed: 1, frames: null, seeked: false, idle: false, ...step });

/** Plays `n` seconds from `from`, 25 frames a second from `frames` on (null: not counted). */
const play = (from: number, n: number, frames: number | null = null): Step[] =>
  Array.from({ length: n }, (_, i) => ({ time: from + i, frames: frames === null ? null : frames + 25 * i }));
/** Sits at `time` for `n` readings, the frame count standing too. */
const still = (time: number, n: number, frames: number | null = null): Step[] =>
  Array.from({ length: n }, () => ({ time, frames }));
/**
 * Stuck at `time`, nudged forward by `step` at every third reading (the watchdog's or the
 * player's seek), with no frame presented.
 */
const nudged = (time: number, n: number, step: number, frames: number | null = null): Step[] =>
  Array.from({ length: n }, (_, i) => {
    const hops = Math.floor((i + 1) / 3);
    return { time: time + hops * step, frames, seeked: (i + 1) % 3 === 0 };
  });

const run = (steps: Step[]): StallAction[] => {
  const state = freshStallState();
  return steps.map((step) => stallStep(state, reading(step)));
};

describe('stall steps', () => {
  // [case, readings, action at the last reading, nudges on the way, first rebuild at reading]
  it.each<[string, Step[], StallAction, number, number | null]>([
    ['real play, frames counted', play(50, 30, 100), 'wait', 0, null],
    ['real play, frames not counted: the clock at real speed', play(50, 30), 'wait', 0, null],
    [
      'played, then stood still: nudges every 3 s, rebuilt after 8 s',
      [...play(50, 4), ...still(53, 8)],
      'rebuild',
      2,
      12,
    ],
    ['played, stood still 7 s: not yet', [...play(50, 4), ...still(53, 7)], 'wait', 2, null],
    [
      'a nudge followed by no frames is no progress, also when the seek moved the clock',
      [...play(50, 4, 0), ...nudged(53, 8, 0.5, 75)],
      'rebuild',
      2,
      12,
    ],
    [
      'nudges that move the clock by about a second (no frames counted) are no progress',
      [...play(50, 4), ...nudged(53, 8, 1)],
      'rebuild',
      2,
      12,
    ],
    [
      'a frozen element: not paused, ready, the clock stuck',
      [...play(50, 4, 0), ...still(53, 8, 75)],
      'rebuild',
      2,
      12,
    ],
    [
      'the jump to the live edge (a seek) and standing there: 20 s for the start',
      [{ time: 0 }, { time: 48, seeked: true }, ...still(48, 18)],
      'rebuild',
      6,
      20,
    ],
    [
      'the jump to the live edge, 19 s: still waiting',
      [{ time: 0 }, { time: 48, seeked: true }, ...still(48, 17)],
      'wait',
      6,
      null,
    ],
    [
      'a seek by the page (the page has none: every seek counts as the player\u2019s) proves nothing',
      [...play(50, 4), { time: 90, seeked: true }, ...still(90, 7)],
      'rebuild',
      2,
      12,
    ],
    [
      'real play right after a seek counts from the next reading',
      [...play(50, 4), ...still(53, 6), { time: 60, seeked: true }, ...play(61, 10)],
      'wait',
      2,
      null,
    ],
    [
      'a jump of the clock without a seek event is not real speed',
      [...play(50, 4), ...still(53, 2), { time: 70 }, ...still(70, 5)],
      'rebuild',
      2,
      12,
    ],
    [
      'idle (policy refused play, page hidden) resets the count',
      [...play(50, 4), ...still(53, 6), { time: 53, idle: true }, ...still(53, 7)],
      'wait',
      4,
      null,
    ],
    [
      'frames presented while the clock stands still are no progress',
      [...play(50, 4, 0), ...Array.from({ length: 8 }, (_, i) => ({ time: 53, frames: 100 + 25 * i }))],
      'rebuild',
      2,
      12,
    ],
    [
      'a starved engine running at half speed is playing',
      Array.from({ length: 30 }, (_, i) => ({ time: 50 + i * 0.5 })),
      'wait',
      0,
      null,
    ],
  ])('%s', (_name, readings, last, nudges, rebuildAt) => {
    const actions = run(readings);
    expect(actions.at(-1)).toBe(last);
    expect(actions.filter((a) => a === 'nudge')).toHaveLength(nudges);
    const at = actions.indexOf('rebuild');
    expect(at === -1 ? null : at + 1).toBe(rebuildAt);
  });

  it('counts a check that took longer at the same real speed', () => {
    const actions = run([{ time: 10 }, { time: 13, elapsed: 3 }, { time: 14.1, elapsed: 1 }, ...still(14.1, 8)]);
    // Played: the long check counts as play, so the later stall gives up after 8 s, not 20.
    expect(actions.indexOf('rebuild')).toBe(10);
  });
});

// The element as the engine leaves it: its clock, its frame count, paused or not. Setting the
// clock is a seek, as on a real element.
class FakeVideo extends EventTarget {
  time = 0;
  frames = 0;
  paused = false;
  seeking = false;
  ended = false;
  buffered = ranges([0, 1000]);
  play = vi.fn(() => Promise.resolve());
  get currentTime() {
    return this.time;
  }
  set currentTime(time: number) {
    this.time = time;
    this.dispatchEvent(new Event('seeking'));
  }
  getVideoPlaybackQuality() {
    return { totalVideoFrames: this.frames };
  }
}

describe('watching an element', () => {
  beforeEach(() => void vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'performance'] }));
  afterEach(() => void vi.useRealTimers());

  /** Runs `seconds` checks; before each, `engine` moves the element as the media engine would. */
  function watch(video: FakeVideo, wantsPlay: () => boolean, seconds: number, engine: (second: number) => void) {
    const rebuild = vi.fn<(why: string) => void>();
    const stop = watchForStalls(video as unknown as HTMLVideoElement, wantsPlay, rebuild);
    for (let second = 0; second < seconds; second++) {
      engine(second);
      vi.advanceTimersByTime(1000);
    }
    stop();
    return rebuild;
  }
  const playsFor = (video: FakeVideo, seconds: number) => (second: number) => {
    if (second >= seconds) return;
    video.time += 1;
    video.frames += 25;
  };

  it('rebuilds an element the engine paused under a player that wants play, asking it to play on the way', () => {
    const video = new FakeVideo();
    const engine = playsFor(video, 4);
    const rebuild = watch(
      video,
      () => true,
      12,
      (s) => {
        engine(s);
        if (s === 4) video.paused = true;
      },
    );
    expect(video.play).toHaveBeenCalledTimes(2);
    expect(rebuild.mock.calls).toEqual([[STALLED]]);
  });

  it('leaves a paused element alone while its player accepts it (play refused by policy)', () => {
    const video = new FakeVideo();
    video.paused = true;
    const rebuild = watch(
      video,
      () => false,
      40,
      () => undefined,
    );
    expect(rebuild).not.toHaveBeenCalled();
    expect(video.play).not.toHaveBeenCalled();
  });

  it('takes its own nudges for seeks: a frozen element is rebuilt 8 s after it stopped', () => {
    const video = new FakeVideo();
    const rebuild = watch(video, () => true, 10, playsFor(video, 3));
    expect(rebuild).not.toHaveBeenCalled();
    expect(video.time).toBeCloseTo(3.2); // nudged twice, 0.1 s each, nothing presented
    const again = new FakeVideo();
    expect(watch(again, () => true, 11, playsFor(again, 3)).mock.calls).toEqual([[STALLED]]);
  });

  // Every tile is of a live channel: an element that ended (its playlist said so) is rebuilt.
  // [case, wants play, the engine says so with the event, rebuilds]
  it.each<[string, boolean, boolean, string[][]]>([
    ['ended, the event seen: rebuilt at once', true, true, [[ENDED]]],
    ['ended, the event missed: rebuilt at the next check', true, false, [[ENDED]]],
    ['ended with play refused by policy: left alone', false, true, []],
  ])('%s', (_name, wants, event, calls) => {
    const video = new FakeVideo();
    const engine = playsFor(video, 4);
    const rebuild = watch(
      video,
      () => wants,
      6,
      (s) => {
        engine(s);
        if (s !== 4) return;
        video.ended = true;
        if (event) video.dispatchEvent(new Event('ended'));
      },
    );
    expect(rebuild.mock.calls).toEqual(calls);
  });

  it('hears the end at once, before the next check', () => {
    const video = new FakeVideo();
    const rebuild = vi.fn<(why: string) => void>();
    const stop = watchForStalls(video as unknown as HTMLVideoElement, () => true, rebuild);
    video.ended = true;
    video.dispatchEvent(new Event('ended'));
    expect(rebuild.mock.calls).toEqual([[ENDED]]);
    vi.advanceTimersByTime(5000);
    expect(rebuild).toHaveBeenCalledTimes(1);
    stop();
  });

  it('says the player did not start when nothing was ever presented', () => {
    const video = new FakeVideo();
    const rebuild = watch(
      video,
      () => true,
      20,
      (s) => {
        if (s === 1) video.currentTime = 48; // the jump to the live edge
      },
    );
    expect(rebuild.mock.calls).toEqual([[NOT_STARTED]]);
  });
});
