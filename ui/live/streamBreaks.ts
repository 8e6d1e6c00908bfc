// A live stream's breaks (#EXT-X-DISCONTINUITY: the broadcast restarted, its timestamps begin
// anew). hls.js places each continuity run on the element's timeline through the buffer's
// timestamp offset; WebKitGTK's media engine only takes runs whose own timestamps lie near
// those of the first run it was given, and silently drops the media of any other (a restart
// near zero after hours of broadcast, or the other way round): the element then sits at the
// break for good. So a player starts on the far side of the newest break in the window
// instead of crossing it at once, and a player whose engine dropped a run is rebuilt when
// playback reaches it (the new player's first run is that one).
import Hls, { type Fragment } from 'hls.js';

/** The part of a live window's segments that decides where to start. */
export interface WindowSegment {
  cc: number;
  start: number;
}

/**
 * Where to start instead of the live start position `liveStart`: the first segment of the
 * window's newest run, when that run begins after `liveStart`; else null (start as usual).
 */
export function farSideStart(segments: readonly WindowSegment[], liveStart: number | null): number | null {
  const last = segments.at(-1);
  if (!last) return null;
  const runStart = segments.find((s) => s.cc === last.cc)!;
  if (runStart === segments[0]) return null;
  if (liveStart !== null && runStart.start <= liveStart) return null;
  // A little into the segment, so the search for it cannot land on the one before.
  return runStart.start + 0.1;
}

const isBuffered = (buffered: TimeRanges, time: number) => {
  for (let i = 0; i < buffered.length; i++) if (buffered.start(i) <= time && time < buffered.end(i)) return true;
  return false;
};

/**
 * Wires both rules onto a player: the start on the far side of a break, and a rebuild
 * (`rebuild('stream break')`) when playback reaches a run the engine dropped.
 */
export function handleStreamBreaks(hls: Hls, video: HTMLVideoElement, rebuild: (why: string) => void): () => void {
  let started = false;
  hls.on(Hls.Events.LEVEL_LOADED, (_event, { details }) => {
    if (started || !details.live) return;
    started = true;
    const from = farSideStart(details.fragments, hls.liveSyncPosition);
    if (from === null) return;
    hls.stopLoad();
    hls.startLoad(from);
  });

  // The run of the first segment the current media source took, and the first segment of
  // another run that left nothing in the buffer.
  let firstRun: number | null = null;
  let dropped: Fragment | null = null;
  hls.on(Hls.Events.MEDIA_ATTACHED, () => {
    firstRun = null;
  });
  hls.on(Hls.Events.FRAG_BUFFERED, (_event, { frag }) => {
    if (frag.type !== 'main' || dropped) return;
    if (firstRun === null) {
      firstRun = frag.cc;
      return;
    }
    if (frag.cc !== firstRun && !isBuffered(video.buffered, frag.start + frag.duration / 2)) dropped = frag;
  });
  const atBreak = () => {
    if (dropped && video.currentTime >= dropped.start - 0.3) {
      dropped = null;
      rebuild('stream break');
    }
  };
  video.addEventListener('timeupdate', atBreak);
  video.addEventListener('waiting', atBreak);
  hls.on(Hls.Events.ERROR, (_event, { details }) => {
    if (details === Hls.ErrorDetails.BUFFER_STALLED_ERROR) atBreak();
  });
  return () => {
    video.removeEventListener('timeupdate', atBreak);
    video.removeEventListener('waiting', atBreak);
  };
}
