import { expect, it } from 'vitest';
import { skipTarget } from './stallWatchdog';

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
