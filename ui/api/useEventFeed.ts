import { useEffect, useRef } from 'preact/hooks';
import { connectFeed } from './feedConnection';

export interface FeedHandlers {
  onOpen?: () => void;
  onError?: () => void;
  /** Called with a default-type message's parsed data; messages that are not JSON are dropped. */
  onMessage: (data: unknown) => void;
}

/**
 * At most one message per this many milliseconds reaches the view: each replaces the whole
 * record, so a burst needs only its last one, and a flood cannot keep the page rendering.
 */
let paceMs = 250;

/** Tests that play a feed's server take each message at once. */
export function setFeedPaceForTests(ms: number): void {
  paceMs = ms;
}

/**
 * Follows a server-sent event stream while `url` is set, and closes it when the owner goes or
 * the address changes. The stream reconnects by itself for as long as it is followed. The
 * first message of a quiet spell is delivered at once, later ones at the pace above, the
 * latest winning; a message is parsed only when delivered.
 */
export function useEventFeed(url: string | null, handlers: FeedHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;

  useEffect(() => {
    if (!url) return;
    let waiting: string | null = null;
    let gate: ReturnType<typeof setTimeout> | undefined;

    const deliver = (raw: string) => {
      let data: unknown;
      try {
        data = JSON.parse(raw);
      } catch {
        return;
      }
      latest.current.onMessage(data);
    };
    // Delivers the waiting message, then holds the gate shut for one pace.
    const release = () => {
      gate = undefined;
      if (waiting === null) return;
      const raw = waiting;
      waiting = null;
      if (paceMs > 0) gate = setTimeout(release, paceMs);
      deliver(raw);
    };

    const close = connectFeed(url, {
      onOpen: () => latest.current.onOpen?.(),
      onDown: () => latest.current.onError?.(),
      onEvent: (raw) => {
        waiting = raw;
        if (gate === undefined) release();
      },
    });
    return () => {
      close();
      clearTimeout(gate);
    };
  }, [url]);
}
