// The media engine is the largest part of the page and only tiles need it: it is fetched when
// the first player starts, once for every tile. Until it arrives a tile's player is a promise
// of one; the level choice is read from `settings` when the real player starts, so a quality
// change made meanwhile is not lost.
import type { StartTilePlayer, TilePlayerControl } from './tilePlayerFacility';

export function lazyTilePlayer(load: () => Promise<StartTilePlayer>): StartTilePlayer {
  let loading: Promise<StartTilePlayer> | null = null;

  return (video, address, settings, events) => {
    let running: TilePlayerControl | null = null;
    let destroyed = false;
    const current = (loading ??= load());
    current.then(
      (start) => {
        if (!destroyed) running = start(video, address, settings, events);
      },
      (error: unknown) => {
        // The next tile asks again; this one stays blank until the grid reloads it.
        if (loading === current) loading = null;
        console.warn(`[hls] player not loaded: ${error instanceof Error ? error.message : String(error)}`);
      },
    );
    return {
      setQuality: (quality) => running?.setQuality(quality),
      destroy: () => {
        destroyed = true;
        running?.destroy();
        running = null;
      },
    };
  };
}
