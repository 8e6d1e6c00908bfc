// The Kick card's state and actions: status reads on a timer, on focus and after a disconnect;
// connect through the Kick sign-in window; the window closed once the link shows.
import { useEffect, useRef, useState } from 'preact/hooks';
import { disconnectKick, getKickStatus, startKickConnect } from '../api/kick';
import { usePolledResource } from '../common/hooks/usePolledResource';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { inShell } from '../native/inShell';
import { failureText } from './failureText';
import { readKickStatus, type KickStatusView } from '../common/kickStatus';

export const KICK_POLL_MS = 5000;
export const KICK_AWAIT_POLL_MS = 1500;
export const KICK_WINDOW_LABEL = 'kick-oauth';
export const KICK_WINDOW = { title: 'Entrar com Kick', width: 520, height: 760, resizable: true, focus: true };

export interface KickLink {
  status: KickStatusView | null;
  error: string;
  awaiting: boolean;
  connect: () => void;
  disconnect: () => void;
}

const loadWindows = () => import('../native/windows');

async function closeSignInWindow(): Promise<void> {
  const { getWindow } = await loadWindows();
  const open = await getWindow(KICK_WINDOW_LABEL);
  if (open) await open.close();
}

async function replaceSignInWindow(url: string): Promise<void> {
  await closeSignInWindow();
  const { openWindow } = await loadWindows();
  openWindow(KICK_WINDOW_LABEL, { url, ...KICK_WINDOW });
}

/** The sign-in page must be a web page on https; anything else counts as a failed start. */
function signInAddress(url: unknown): string {
  if (typeof url === 'string') {
    try {
      if (new URL(url).protocol === 'https:') return url;
    } catch {
      // not an absolute address
    }
  }
  throw new Error('falha ao iniciar conexão Kick');
}

export function useKickLink(token: string): KickLink {
  const [status, setStatus] = useState<KickStatusView | null>(null);
  const [error, setError] = useState('');
  const [awaiting, setAwaitingState] = useState(false);
  const awaitingNow = useRef(false);
  const loadedOnce = useRef(false);
  // Window steps run one after another, so two quick connects cannot both find, close or open
  // the same window: each opening sees the one before it.
  const windowSteps = useRef<Promise<unknown>>(Promise.resolve());
  const { isMounted } = useLatestGuard();

  const setAwaiting = (value: boolean) => {
    awaitingNow.current = value;
    setAwaitingState(value);
  };

  const inWindowOrder = (step: () => Promise<void>): Promise<void> => {
    const run = windowSteps.current.then(step);
    windowSteps.current = run.catch(() => {});
    return run;
  };

  const refresh = usePolledResource(
    () => getKickStatus(token),
    awaiting ? KICK_AWAIT_POLL_MS : KICK_POLL_MS,
    (answer) => {
      const read = readKickStatus(answer);
      loadedOnce.current = true;
      setStatus(read);
      setError('');
      if (read.connected && awaitingNow.current) {
        setAwaiting(false);
        if (inShell()) inWindowOrder(closeSignInWindow).catch(() => {});
      }
    },
    (failure) => {
      if (!loadedOnce.current) setError(failureText(failure));
    },
  );

  useEffect(() => {
    window.addEventListener('focus', refresh);
    return () => window.removeEventListener('focus', refresh);
  }, [refresh]);

  const connect = async () => {
    setError('');
    try {
      const url = signInAddress(await startKickConnect(token));
      if (!isMounted()) return;
      if (inShell()) {
        setAwaiting(true);
        await inWindowOrder(() => replaceSignInWindow(url));
      } else {
        // A new browsing context that cannot reach back into this page.
        window.open(url, '_blank', 'noopener');
      }
    } catch (failure) {
      if (isMounted()) setError(failureText(failure));
    }
  };

  const disconnect = () => {
    disconnectKick(token).then(refresh, refresh);
  };

  return { status, error, awaiting, connect: () => void connect(), disconnect };
}
