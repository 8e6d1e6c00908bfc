// Which variant a tile plays for the grid's quality. The player lists levels lowest first.
import type { Quality } from './quality';

export interface LevelInfo {
  height?: number | null;
  bitrate?: number | null;
}

/** A level index, or -1 for adaptive switching without a cap. */
export function chooseLevel(levels: readonly LevelInfo[], quality: Quality): number {
  if (quality === 'auto' || levels.length === 0) return -1;
  if (quality === '160p') {
    let best = 0;
    let bestKey = Infinity;
    levels.forEach((level, i) => {
      const key = level.height || level.bitrate;
      if (key && key < bestKey) {
        bestKey = key;
        best = i;
      }
    });
    return best;
  }
  let best = 0;
  let bestDistance = Infinity;
  levels.forEach((level, i) => {
    // A level without a height counts as exactly 360.
    const distance = Math.abs((level.height || 360) - 360);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  });
  return best;
}
