// The address a tile plays: the feed's playbackUrl when it carries one, else the resolver's
// answer. Asked again whenever slug, playbackUrl or the reload counter change; only the
// answer to the latest question is taken, and none after the tile is gone.
import { useEffect, useState } from 'preact/hooks';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { useLiveDeps } from './liveDeps';

export function useTileAddress(slug: string, playbackUrl: string | null | undefined, reload: number): string | null {
  const { resolve } = useLiveDeps();
  const [address, setAddress] = useState<string | null>(playbackUrl || null);
  const latest = useLatestGuard();

  useEffect(() => {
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

  return address;
}
