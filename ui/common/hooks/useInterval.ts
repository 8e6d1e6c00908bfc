import { useEffect, useRef } from 'preact/hooks';

/**
 * Calls `callback` every `delayMs` at a fixed rate (and once at once with `immediate`), always
 * the latest callback, until the caller goes or the delay changes. A null delay stops it. A new
 * `restartKey` starts the rate over, as if the delay had changed.
 */
export function useInterval(
  callback: () => void,
  delayMs: number | null,
  immediate = false,
  restartKey?: unknown,
): void {
  const latest = useRef(callback);
  latest.current = callback;

  useEffect(() => {
    if (delayMs === null) return;
    if (immediate) latest.current();
    const id = setInterval(() => latest.current(), delayMs);
    return () => clearInterval(id);
  }, [delayMs, immediate, restartKey]);
}
