import { useState } from 'preact/hooks';
import { INITIAL_SNAPSHOT, toSnapshot } from './feedRecords';
import { feedUrl } from './feedUrl';
import type { NetworkSnapshot } from './types';
import { useEventFeed } from './useEventFeed';

export interface LiveFeed {
  snapshot: NetworkSnapshot;
  connected: boolean;
}

/** The network's live state; the last snapshot stays while the stream is down. */
export function useLiveFeed(token: string | null | undefined): LiveFeed {
  const [snapshot, setSnapshot] = useState<NetworkSnapshot>(INITIAL_SNAPSHOT);
  const [connected, setConnected] = useState(false);
  useEventFeed(feedUrl('/api/live/stream', token), {
    onOpen: () => setConnected(true),
    onError: () => setConnected(false),
    onMessage: (data) => {
      const next = toSnapshot(data);
      if (next) setSnapshot(next);
    },
  });
  return { snapshot, connected };
}
