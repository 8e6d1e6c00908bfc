import { useEffect, useMemo, useRef } from 'preact/hooks';

export interface LatestGuard {
  /** Starts a request; its ticket stays current until the next begin() or invalidate(). */
  begin: () => number;
  isCurrent: (ticket: number) => boolean;
  /** Makes every outstanding ticket stale. */
  invalidate: () => void;
  /** False once the owning view is gone. */
  isMounted: () => boolean;
}

/** Guards answers that may arrive after their view went or after newer inputs replaced them. */
export function useLatestGuard(): LatestGuard {
  const ticket = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      ticket.current += 1;
    };
  }, []);
  return useMemo(
    () => ({
      begin: () => ++ticket.current,
      isCurrent: (t: number) => mounted.current && t === ticket.current,
      invalidate: () => {
        ticket.current += 1;
      },
      isMounted: () => mounted.current,
    }),
    [],
  );
}
