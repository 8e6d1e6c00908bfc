import { useEffect, useState } from 'preact/hooks';
import { reportOffline, sendHeartbeat } from '../api/presence';

export type HeartbeatStatus = 'idle' | 'ok' | 'error';

export const HEARTBEAT_PERIOD_MS = 5000;

/**
 * Reports presence while `token` is set: one beat at once, then at a fixed rate whatever the
 * answers; the last answer to arrive sets the status. One offline report when the page unloads.
 */
export function useHeartbeat(token: string | null): HeartbeatStatus {
  const [status, setStatus] = useState<HeartbeatStatus>('idle');

  useEffect(() => {
    if (!token) return;
    let running = true;
    setStatus('idle');

    const beat = () => {
      sendHeartbeat(token, { stream: null, viewers: 0 }).then(
        () => running && setStatus('ok'),
        () => running && setStatus('error'),
      );
    };
    beat();
    const timer = setInterval(beat, HEARTBEAT_PERIOD_MS);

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
      running = false;
      clearInterval(timer);
      window.removeEventListener('pagehide', onUnload);
      window.removeEventListener('beforeunload', onUnload);
    };
  }, [token]);

  return status;
}
