import { useEffect, useRef } from 'preact/hooks';

export interface FeedHandlers {
  onOpen?: () => void;
  onError?: () => void;
  /** Called with each default-type message whose data is JSON; other messages are dropped. */
  onMessage: (data: unknown) => void;
}

/**
 * Follows a server-sent event stream while `url` is set, and closes it when the owner goes or
 * the address changes. Reconnection is left to EventSource itself.
 */
export function useEventFeed(url: string | null, handlers: FeedHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;

  useEffect(() => {
    if (!url) return;
    const source = new EventSource(url);
    source.onopen = () => latest.current.onOpen?.();
    source.onerror = () => latest.current.onError?.();
    source.onmessage = (event: MessageEvent) => {
      let data: unknown;
      try {
        data = JSON.parse(String(event.data));
      } catch {
        return;
      }
      latest.current.onMessage(data);
    };
    return () => source.close();
  }, [url]);
}
