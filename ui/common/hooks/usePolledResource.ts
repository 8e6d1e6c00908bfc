import { useCallback, useEffect, useRef } from 'preact/hooks';
import { useInterval } from './useInterval';
import { useLatestGuard } from './useLatestGuard';

/**
 * Reads a resource when the view comes, then every `periodMs` at a fixed rate (a new period
 * starts the rate over without an extra read; null stops it). Answers and failures that
 * arrive after the view went are dropped. Gives `readNow` for reads outside the rate (on
 * window focus, after an action).
 */
export function usePolledResource<T>(
  read: () => Promise<T>,
  periodMs: number | null,
  onValue: (value: T) => void,
  onFailure: (failure: unknown) => void = () => {},
): () => void {
  const { isMounted } = useLatestGuard();
  const latest = useRef({ read, onValue, onFailure });
  latest.current = { read, onValue, onFailure };

  const readNow = useCallback(() => {
    latest.current.read().then(
      (value) => isMounted() && latest.current.onValue(value),
      (failure: unknown) => isMounted() && latest.current.onFailure(failure),
    );
  }, []);

  useEffect(readNow, []);
  useInterval(readNow, periodMs);
  return readNow;
}
