// The trust bar's rules: a score from 0 to 100 and the colour of its band.

/** Scores outside 0..100 are held to the nearest end; anything that is not a number reads 0. */
export function trustScore(raw: unknown): number {
  if (typeof raw !== 'number' || !Number.isFinite(raw)) return 0;
  return Math.min(100, Math.max(0, raw));
}

export function trustColour(score: number): string {
  if (score >= 80) return '#6ee7b7';
  if (score >= 50) return '#fbbf24';
  return '#f87171';
}
