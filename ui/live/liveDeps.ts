// The two outside facilities of the live viewer, swappable so views can be tested without a
// network or a media engine.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { lazyTilePlayer } from './lazyTilePlayer';
import { pacedTilePlayer, TILE_START_PACE } from './pacedTilePlayer';
import type { Resolve } from './playbackResolver';
import { resolvePlaybackUrl } from './resolvePlaybackUrl';
import type { StartTilePlayer } from './tilePlayerFacility';

export interface LiveDeps {
  resolve: Resolve;
  startTilePlayer: StartTilePlayer;
}

export const LiveDepsContext = createContext<LiveDeps>({
  resolve: resolvePlaybackUrl,
  startTilePlayer: pacedTilePlayer(
    lazyTilePlayer(async () => (await import('./hlsTilePlayer')).startHlsTilePlayer),
    TILE_START_PACE,
  ),
});

export const useLiveDeps = () => useContext(LiveDepsContext);
