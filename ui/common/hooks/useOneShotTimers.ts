import { useEffect, useMemo, useRef } from 'preact/hooks';

export interface OneShotTimers {
  /** Runs `callback` once, `delayMs` from now, unless the owning view goes first. */
  after: (delayMs: number, callback: () => void) => void;
}

/** One-shot timers that belong to a view: any that have not fired are cleared when it goes. */
export function useOneShotTimers(): OneShotTimers {
  const pending = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const timers = pending.current;
    return () => {
      timers.forEach((id) => clearTimeout(id));
      timers.clear();
    };
  }, []);
  return useMemo(
    () => ({
      after: (delayMs, callback) => {
        const id = setTimeout(() => {
          pending.current.delete(id);
          callback();
        }, delayMs);
        pending.current.add(id);
      },
    }),
    [],
  );
}
