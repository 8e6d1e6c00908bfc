import { describe, expect, it } from 'vitest';
import { freshStallState, skipTarget, stallStep, type StallAction } from './stallWatchdog';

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

// One reading per second: [currentTime, idle].
const run = (readings: [number, boolean][]): StallAction[] => {
  const state = freshStallState();
  return readings.map(([time, idle]) => stallStep(state, time, idle));
};
const still = (time: number, n: number): [number, boolean][] => Array.from({ length: n }, () => [time, false]);
const playing = (from: number, n: number): [number, boolean][] =>
  Array.from({ length: n }, (_, i) => [from + i, false]);

describe('stall steps', () => {
  it.each<[string, [number, boolean][], StallAction | undefined, number]>([
    // [case, readings, action expected at the last reading, how many nudges on the way]
    ['playing on: nothing to do', playing(50, 30), 'wait', 0],
    [
      'played, then stopped: nudges every 3 s, a new player after 8 s',
      [...playing(50, 4), ...still(53, 8)],
      'restart',
      2,
    ],
    ['played, stopped 7 s: not yet', [...playing(50, 4), ...still(53, 7)], 'wait', 2],
    ['jumped to the live edge and never moved: 20 s of grace', [[0, false], ...still(48, 21)], 'restart', 6],
    ['jumped to the live edge, 19 s: still waiting', [[0, false], ...still(48, 20)], 'wait', 6],
    [
      'paused, seeking or hidden resets the count',
      [...playing(50, 4), ...still(53, 6), [53, true], ...still(53, 7)],
      'wait',
      4,
    ],
  ])('%s', (_name, readings, last, nudges) => {
    const actions = run(readings);
    expect(actions.at(-1)).toBe(last);
    expect(actions.filter((a) => a === 'nudge')).toHaveLength(nudges);
  });
});
