// The address a tile plays: the feed's playbackUrl when it carries one, else the resolver's
// answer. Asked again whenever slug, playbackUrl or the reload counter change; only the
// answer to the latest question is taken, and none after the tile is gone.
import { useEffect, useState } from 'preact/hooks';
import { useLiveDeps } from './liveDeps';

export function useTileAddress(slug: string, playbackUrl: string | null | undefined, reload: number): string | null {
  const { resolve } = useLiveDeps();
  const [address, setAddress] = useState<string | null>(playbackUrl || null);

  useEffect(() => {
    if (playbackUrl) {
      setAddress(playbackUrl);
      return undefined;
    }
    let current = true;
    // Until the answer comes the previous address stays.
    void resolve(slug).then((answer) => {
      if (current) setAddress(answer);
    });
    return () => {
      current = false;
    };
  }, [slug, playbackUrl, reload, resolve]);

  return address;
}
