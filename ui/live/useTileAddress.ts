// The address a tile plays: the feed's playbackUrl when it carries one, else the resolver's
// answer. Asked again whenever slug, playbackUrl or the reload counter change; only the
// answer to the latest question is taken, and none after the tile is gone.
//
// A refused address (an expired token, an offline channel's master) is asked of the resolver
// again, whether it came from the feed or from the resolver, after a wait that grows with each
// refusal until something plays. The resolver keeps its one-minute cache, so within the minute
// it may answer the refused address again: the tile then shows its embedded frame (it has no
// address it can play) and asks again at the same step, until the answer is new or none.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { useOneShotTimers } from '../common/hooks/useOneShotTimers';
import { retryDelayMs } from './backoff';
import { useLiveDeps } from './liveDeps';

export interface TileAddress {
  address: string | null;
  /** The player of `address` was refused; a refusal of an address no longer shown is ignored. */
  refused: (address: string) => void;
  /** A player played: the waits start over. */
  played: () => void;
}

export function useTileAddress(slug: string, playbackUrl: string | null | undefined, reload: number): TileAddress {
  const { resolve } = useLiveDeps();
  const [address, setAddress] = useState<string | null>(playbackUrl || null);
  const shown = useRef(address);
  shown.current = address;
  const latest = useLatestGuard();
  const timers = useOneShotTimers();
  // Addresses refused, and refusals counted, since a player last played or the inputs changed.
  const refusedSince = useRef(new Set<string>());
  const failures = useRef(0);

  useEffect(() => {
    refusedSince.current.clear();
    failures.current = 0;
    if (playbackUrl) {
      latest.invalidate();
      setAddress(playbackUrl);
      return;
    }
    const ticket = latest.begin();
    // Until the answer comes the previous address stays.
    void resolve(slug).then((answer) => {
      if (latest.isCurrent(ticket)) setAddress(answer);
    });
  }, [slug, playbackUrl, reload, resolve, latest]);

  const askAgain = useCallback(
    (ticket: number) => {
      void resolve(slug).then((answer) => {
        if (!latest.isCurrent(ticket)) return;
        if (answer !== null && refusedSince.current.has(answer)) {
          setAddress(null);
          timers.after(Math.max(retryDelayMs(1), retryDelayMs(failures.current)), () => {
            if (latest.isCurrent(ticket)) askAgain(ticket);
          });
          return;
        }
        setAddress(answer);
      });
    },
    [slug, resolve, latest, timers],
  );

  const refused = useCallback(
    (which: string) => {
      if (which !== shown.current) return;
      refusedSince.current.add(which);
      const ticket = latest.begin();
      timers.after(retryDelayMs(failures.current++), () => {
        if (latest.isCurrent(ticket)) askAgain(ticket);
      });
    },
    [latest, timers, askAgain],
  );

  const played = useCallback(() => {
    refusedSince.current.clear();
    failures.current = 0;
  }, []);

  return { address, refused, played };
}
