// How long a tile waits before it tries again after `failures` players in a row that failed
// without playing (stalled before a start, refused): at once the first time, then 2 s doubling
// up to a minute, for as long as the tile (and so its channel) is live. Play starts it over.
export const RETRY_MAX_MS = 60_000;

export function retryDelayMs(failures: number): number {
  return failures <= 0 ? 0 : Math.min(RETRY_MAX_MS, 1000 * 2 ** failures);
}
