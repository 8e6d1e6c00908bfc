import { useState } from 'preact/hooks';
import { INITIAL_SWAP_LISTS, toSwapLists } from './feedRecords';
import { feedUrl } from './feedUrl';
import type { SwapLists } from './types';
import { useEventFeed } from './useEventFeed';

/** The member's swap lists; stream errors are ignored and the last lists stay. */
export function useSwapFeed(token: string | null | undefined): SwapLists {
  const [lists, setLists] = useState<SwapLists>(INITIAL_SWAP_LISTS);
  useEventFeed(feedUrl('/api/swaps/stream', token), {
    onMessage: (data) => {
      const next = toSwapLists(data);
      if (next) setLists(next);
    },
  });
  return lists;
}
