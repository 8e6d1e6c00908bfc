// Backstop for hls.js's own gap handling: a playing video whose time has not moved for a
// while, with media buffered further on, is moved past the hole it sits in.
const CHECK_MS = 1000;
const STUCK_CHECKS = 3;
const NUDGE_S = 0.1;

/** Where to jump to from `time`, or null when nothing buffered lies ahead. */
export function skipTarget(buffered: TimeRanges, time: number): number | null {
  for (let i = 0; i < buffered.length; i++) {
    const start = buffered.start(i);
    const end = buffered.end(i);
    if (end <= time + NUDGE_S) continue;
    return start > time ? start + NUDGE_S : time + NUDGE_S;
  }
  return null;
}

export function watchForStalls(video: HTMLVideoElement): () => void {
  let last = -1;
  let stuck = 0;
  const timer = setInterval(() => {
    const time = video.currentTime;
    if (video.paused || video.seeking || video.ended || time !== last) {
      last = time;
      stuck = 0;
      return;
    }
    if (++stuck < STUCK_CHECKS) return;
    stuck = 0;
    const target = skipTarget(video.buffered, time);
    if (target !== null) video.currentTime = target;
  }, CHECK_MS);
  return () => clearInterval(timer);
}
