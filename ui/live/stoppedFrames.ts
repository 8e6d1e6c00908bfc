// Embedded player pages the shell stopped: a frame whose script spun, or whose load took the
// page's web process down. The shell lists them in `window.__LUMORA_STOPPED_FRAMES__` before the
// page's scripts run and announces a changed list with the "lumora-stopped-frames" event; a tile
// does not frame a listed page, so a page loaded anew does not fall into the same cause. A frame
// whose own process ended is listed only until its turn to come back: taken off the list, it is
// framed again, loaded anew.
import { useEffect, useState } from 'preact/hooks';

declare global {
  interface Window {
    __LUMORA_STOPPED_FRAMES__?: unknown;
  }
}

export const STOPPED_FRAMES_EVENT = 'lumora-stopped-frames';

function stoppedFrames(): readonly string[] {
  const list = window.__LUMORA_STOPPED_FRAMES__;
  return Array.isArray(list) ? list.filter((item): item is string => typeof item === 'string') : [];
}

// The shell names the frame by the address it loaded, with the tile's own query parameters or
// after a redirect's query: the same page is the same origin and path.
function samePage(a: string, b: string): boolean {
  try {
    const x = new URL(a);
    const y = new URL(b);
    return x.origin === y.origin && x.pathname === y.pathname;
  } catch {
    return false;
  }
}

export function isStoppedFrame(embedUrl: string, stopped: readonly string[]): boolean {
  return stopped.some((address) => samePage(address, embedUrl));
}

/** The stopped frames, kept current. */
export function useStoppedFrames(): readonly string[] {
  const [list, setList] = useState(stoppedFrames);
  useEffect(() => {
    const update = () => setList(stoppedFrames());
    window.addEventListener(STOPPED_FRAMES_EVENT, update);
    return () => window.removeEventListener(STOPPED_FRAMES_EVENT, update);
  }, []);
  return list;
}
