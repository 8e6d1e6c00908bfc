// A live channel's playlist that says it ended (an EVENT playlist with its end tag, as Kick
// serves now and then while the broadcast goes on) looks to the player like a recording: it
// would start at its beginning. A tile plays the live edge, so it starts where a live one would.
import Hls from 'hls.js';

// hls.js's own distance from a live playlist's end (liveSyncDurationCount's default).
const EDGE_SEGMENTS = 3;

/** Where to start in an ended playlist of `total` seconds and segments of `target` seconds. */
export function endedPlaylistStart(total: number, target: number): number {
  return Math.max(0, total - EDGE_SEGMENTS * target);
}

export function startEndedPlaylistsAtTheEdge(hls: Hls): void {
  let started = false;
  hls.on(Hls.Events.LEVEL_LOADED, (_event, { details }) => {
    if (started) return;
    started = true;
    if (details.live) return;
    const from = endedPlaylistStart(details.totalduration, details.targetduration);
    if (from === 0) return;
    hls.stopLoad();
    hls.startLoad(from);
  });
}
