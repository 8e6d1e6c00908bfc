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

/** What a running player tells its tile. Each is a request; the tile decides what follows. */
export interface PlayerEvents {
  /**
   * The running player cannot go on as it is (a stall, an end, a change the engine can't make
   * in place): a new player on a new element, same address, at the live edge. The tile
   * destroys this one first.
   */
  rebuild(why: string): void;
  /**
   * The address itself was refused (an HTTP 401/403/404/410 on the master, a variant or a
   * segment, or a master that does not parse): no player on it will play. Said once; the
   * player stops loading and waits to be destroyed.
   */
  refused(why: string): void;
  /** The element played media: whatever failed before is over. Said once per player. */
  played(): void;
}

/** `settings` is read when the level list arrives, so it must answer the values of that moment. */
export type StartTilePlayer = (
  video: HTMLVideoElement,
  address: string,
  settings: () => PlayerSettings,
  events: PlayerEvents,
) => TilePlayerControl;
