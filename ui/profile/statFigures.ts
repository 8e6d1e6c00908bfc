// The four usage figures of the profile view, written as the server sent them.
import { finiteNumber, recordOr } from '../api/readers';

export interface StatFigures {
  onlineHours: string;
  streamedHours: string;
  livesWatched: string;
  swapsCompleted: string;
}

/** A number as received, no rounding or grouping; anything that is not a number counts as 0. */
export function figure(value: unknown): string {
  const n = finiteNumber(value);
  return n === null ? '0' : String(n);
}

export function readStats(record: unknown): StatFigures {
  const r = recordOr(record);
  return {
    onlineHours: figure(r.onlineHours),
    streamedHours: figure(r.streamedHours),
    livesWatched: figure(r.livesWatched),
    swapsCompleted: figure(r.swapsCompleted),
  };
}
