import Hls from 'hls.js';
import { describe, expect, it, vi } from 'vitest';
import { farSideStart, handleStreamBreaks, type WindowSegment } from './streamBreaks';

// A live window of 2 s segments: the continuity run of each, in order.
const window = (...runs: number[]): WindowSegment[] => runs.map((cc, i) => ({ cc, start: 4 + 2 * i }));

describe('where a player starts in a window with breaks', () => {
  it.each<[string, WindowSegment[], number | null, number | null]>([
    ['no break: as usual', window(3, 3, 3, 3, 3), 8, null],
    ['the break before the live start: as usual', window(3, 4, 4, 4, 4), 8, null],
    ['the break right at the live start: as usual', window(3, 3, 4, 4, 4), 8, null],
    ['the break after the live start: on its far side', window(3, 3, 3, 4, 4), 8, 10.1],
    ['two breaks, the newest after the start: on its far side', window(3, 4, 4, 4, 5), 8, 12.1],
    ['no live start known yet: on the newest run', window(3, 3, 4, 4, 4), null, 8.1],
    ['an empty window', [], 8, null],
  ])('%s', (_name, segments, liveStart, expected) => {
    expect(farSideStart(segments, liveStart)).toBe(expected);
  });
});

// hls.js as far as the break rules use it: its events, its load control, its live start.
class FakeHls {
  private handlers = new Map<string, ((event: string, data: unknown) => void)[]>();
  liveSyncPosition: number | null = 8;
  loads: string[] = [];
  on(event: string, fn: (event: string, data: unknown) => void) {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), fn]);
  }
  emit(event: string, data: unknown = {}) {
    for (const fn of this.handlers.get(event) ?? []) fn(event, data);
  }
  stopLoad() {
    this.loads.push('stop');
  }
  startLoad(at: number) {
    this.loads.push(`start ${at}`);
  }
}

function setUp() {
  const hls = new FakeHls();
  const video = document.createElement('video');
  let ranges: [number, number][] = [];
  Object.defineProperty(video, 'buffered', {
    get: () => ({ length: ranges.length, start: (i: number) => ranges[i]![0], end: (i: number) => ranges[i]![1] }),
  });
  const rebuild = vi.fn<(why: string) => void>();
  const stop = handleStreamBreaks(hls as unknown as Hls, video, rebuild);
  const playTo = (time: number) => {
    video.currentTime = time;
    video.dispatchEvent(new Event('timeupdate'));
  };
  const buffered = (sn: number, cc: number, start: number) =>
    hls.emit(Hls.Events.FRAG_BUFFERED, { frag: { type: 'main', sn, cc, start, duration: 2 } });
  return { hls, video, rebuild, stop, playTo, buffered, setBuffered: (r: [number, number][]) => (ranges = r) };
}

describe('a player meeting breaks', () => {
  it('starts loading on the far side of a break ahead of the live start, once', () => {
    const t = setUp();
    const details = { live: true, fragments: window(3, 3, 3, 4, 4) };
    t.hls.emit(Hls.Events.LEVEL_LOADED, { details });
    t.hls.emit(Hls.Events.LEVEL_LOADED, { details });
    expect(t.hls.loads).toEqual(['stop', 'start 10.1']);
  });

  it('leaves the start alone without a break ahead', () => {
    const t = setUp();
    t.hls.emit(Hls.Events.LEVEL_LOADED, { details: { live: true, fragments: window(3, 4, 4, 4, 4) } });
    expect(t.hls.loads).toEqual([]);
  });

  it('rebuilds when playback reaches a run the engine dropped, not before, and once', () => {
    const t = setUp();
    t.buffered(36, 9, 4);
    t.setBuffered([[4, 8]]);
    t.buffered(37, 9, 6);
    t.buffered(38, 10, 8); // the next run: nothing of it in the buffer
    t.buffered(39, 10, 10);
    t.playTo(7);
    expect(t.rebuild).not.toHaveBeenCalled();
    t.playTo(7.8);
    t.playTo(8);
    expect(t.rebuild.mock.calls).toEqual([['stream break']]);
  });

  it('also on a stall at the break', () => {
    const t = setUp();
    t.buffered(36, 9, 4);
    t.setBuffered([[4, 8]]);
    t.buffered(38, 10, 8);
    t.video.currentTime = 7.95;
    t.hls.emit(Hls.Events.ERROR, { details: Hls.ErrorDetails.BUFFER_STALLED_ERROR });
    expect(t.rebuild.mock.calls).toEqual([['stream break']]);
  });

  it('plays on through a run the engine took', () => {
    const t = setUp();
    t.buffered(36, 9, 4);
    t.setBuffered([[4, 10]]);
    t.buffered(38, 10, 8);
    t.playTo(9);
    expect(t.rebuild).not.toHaveBeenCalled();
  });

  it('counts runs from each new media source', () => {
    const t = setUp();
    t.buffered(36, 9, 4);
    t.hls.emit(Hls.Events.MEDIA_ATTACHED);
    t.buffered(38, 10, 8); // the first run of the new source
    t.playTo(9);
    expect(t.rebuild).not.toHaveBeenCalled();
  });

  it('stops listening to the element when stopped', () => {
    const t = setUp();
    t.buffered(36, 9, 4);
    t.buffered(38, 10, 8);
    t.stop();
    t.playTo(8);
    expect(t.rebuild).not.toHaveBeenCalled();
  });
});
