// The four usage figures of the profile view, written as the server sent them.

export interface StatFigures {
  onlineHours: string;
  streamedHours: string;
  livesWatched: string;
  swapsCompleted: string;
}

/** A number as received, no rounding or grouping; anything that is not a number counts as 0. */
export function figure(value: unknown): string {
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : '0';
}

export function readStats(record: unknown): StatFigures {
  const r = typeof record === 'object' && record !== null ? (record as Record<string, unknown>) : {};
  return {
    onlineHours: figure(r.onlineHours),
    streamedHours: figure(r.streamedHours),
    livesWatched: figure(r.livesWatched),
    swapsCompleted: figure(r.swapsCompleted),
  };
}
