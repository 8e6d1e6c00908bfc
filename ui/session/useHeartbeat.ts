import { useEffect, useRef, useState } from 'preact/hooks';
import { reportOffline, sendHeartbeat, type HeartbeatStatus } from '../api/presence';
import { useInterval } from '../common/hooks/useInterval';
import { useLatestGuard } from '../common/hooks/useLatestGuard';

export type { HeartbeatStatus };

export const HEARTBEAT_PERIOD_MS = 5000;

/**
 * Reports presence while `token` is set: one beat at once, then at a fixed rate whatever the
 * answers; the last answer to arrive sets the status. A beat still unanswered when the next is
 * due counts as a failure then (a silent network answers nothing), and is judged again if its
 * answer comes later. One offline report when the page unloads.
 */
export function useHeartbeat(token: string | null): HeartbeatStatus {
  const [status, setStatus] = useState<HeartbeatStatus>('idle');
  const guard = useLatestGuard();
  // One ticket per token: answers within a run all count, answers of an ended run none.
  const run = useRef(0);
  // The number of the last beat sent, and whether its answer came.
  const sent = useRef(0);
  const answered = useRef(true);

  useEffect(() => {
    if (!token) return undefined;
    run.current = guard.begin();
    answered.current = true;

    // pagehide and beforeunload may both fire for one unload; report once.
    let reported = false;
    const onUnload = () => {
      if (reported) return;
      reported = true;
      reportOffline(token).catch(() => {});
    };
    window.addEventListener('pagehide', onUnload);
    window.addEventListener('beforeunload', onUnload);

    return () => {
      window.removeEventListener('pagehide', onUnload);
      window.removeEventListener('beforeunload', onUnload);
      if (!guard.isMounted()) return;
      // The next token starts from "idle" again.
      guard.invalidate();
      setStatus('idle');
    };
  }, [token, guard]);

  useInterval(
    () => {
      if (!token) return;
      const ticket = run.current;
      if (!answered.current) setStatus('error');
      const beat = ++sent.current;
      answered.current = false;
      const judge = (next: HeartbeatStatus) => {
        if (!guard.isCurrent(ticket)) return;
        if (beat === sent.current) answered.current = true;
        setStatus(next);
      };
      sendHeartbeat(token, { stream: null, viewers: 0 }).then(
        () => judge('ok'),
        () => judge('error'),
      );
    },
    token ? HEARTBEAT_PERIOD_MS : null,
    true,
    token,
  );

  return status;
}
