// What a tile needs from a player: start one stream in a video element, re-apply the quality,
// tear it down. The hls.js implementation is in hlsTilePlayer.ts; tests put stand-ins here.
import type { Quality } from './quality';

export interface PlayerSettings {
  quality: Quality;
  muted: boolean;
}

export interface TilePlayerControl {
  /** Re-applies the level choice on the running player, or asks for a new one (see below). */
  setQuality(quality: Quality): void;
  destroy(): void;
}

/**
 * `settings` is read when the level list arrives, so it must answer the values of that moment.
 * `rebuild` asks the tile for a new player (new element, new media source, at the live edge):
 * the running one cannot go on as it is. The tile destroys this one first.
 */
export type StartTilePlayer = (
  video: HTMLVideoElement,
  address: string,
  settings: () => PlayerSettings,
  rebuild: (why: string) => void,
) => TilePlayerControl;
