import Hls from 'hls.js';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isInitSegment, skipRepeatedAudioInit, skipRepeatedInit } from './repeatedAudioInit';

const box = (name: string, ...body: number[]) => {
  const size = 8 + body.length;
  return [0, 0, 0, size, ...[...name].map((c) => c.charCodeAt(0)), ...body];
};
// An init segment as hls.js makes one (ftyp, then moov), another with other contents, and a
// media segment (moof, mdat).
const INIT = new Uint8Array([...box('ftyp', 1, 2), ...box('moov', 3, 4)]);
const OTHER_INIT = new Uint8Array([...box('ftyp', 1, 2), ...box('moov', 3, 5)]);
const MEDIA = new Uint8Array([...box('moof', 6), ...box('mdat', 7, 8)]);

/** A source buffer that records what reaches the engine and the events it sees. */
class FakeBuffer extends EventTarget {
  appended: Uint8Array[] = [];
  events: string[] = [];
  constructor() {
    super();
    for (const name of ['updatestart', 'update', 'updateend'])
      this.addEventListener(name, () => this.events.push(name));
  }
  appendBuffer(data: BufferSource) {
    this.appended.push(new Uint8Array(data as ArrayBuffer));
  }
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('repeated init segments', () => {
  it.each<[string, Uint8Array<ArrayBuffer>[], number[]]>([
    ['the first init and media go through', [INIT, MEDIA, MEDIA], [0, 1, 2]],
    ['the same init again (a level switch) is held back', [INIT, MEDIA, INIT, MEDIA], [0, 1, 3]],
    ['an init with other contents goes through', [INIT, MEDIA, OTHER_INIT, MEDIA], [0, 1, 2, 3]],
    ['the first one again after another is new to the buffer', [INIT, OTHER_INIT, INIT, INIT], [0, 1, 2]],
  ])('%s', (_name, appends, reaching) => {
    const buffer = new FakeBuffer();
    skipRepeatedInit(buffer);
    for (const data of appends) buffer.appendBuffer(data);
    expect(buffer.appended).toEqual(reaching.map((i) => appends[i]));
  });

  it('answers a held-back append as a finished one, in a task of its own', () => {
    const buffer = new FakeBuffer();
    skipRepeatedInit(buffer);
    buffer.appendBuffer(INIT);
    buffer.appendBuffer(INIT.slice());
    expect(buffer.events).toEqual([]);
    vi.runAllTimers();
    expect(buffer.events).toEqual(['updatestart', 'update', 'updateend']);
  });

  it('reads views into a larger buffer by their own range', () => {
    const whole = new Uint8Array([9, 9, ...INIT, 9]);
    const view = whole.subarray(2, 2 + INIT.length);
    expect([isInitSegment(view), isInitSegment(MEDIA), isInitSegment(new Uint8Array(4))]).toEqual([true, false, false]);
    const buffer = new FakeBuffer();
    skipRepeatedInit(buffer);
    buffer.appendBuffer(view);
    buffer.appendBuffer(INIT);
    expect(buffer.appended).toHaveLength(1);
  });

  it('guards the audio buffer of each media source the player makes, not the video one', () => {
    const handlers: ((event: string, data: unknown) => void)[] = [];
    const hls = { on: (_event: string, fn: (event: string, data: unknown) => void) => handlers.push(fn) };
    skipRepeatedAudioInit(hls as unknown as Hls);
    const audio = new FakeBuffer();
    const video = new FakeBuffer();
    for (const fn of handlers)
      fn(Hls.Events.BUFFER_CREATED, { tracks: { audio: { buffer: audio }, video: { buffer: video } } });
    for (const buffer of [audio, video]) for (const data of [INIT, MEDIA, INIT]) buffer.appendBuffer(data);
    expect([audio.appended.length, video.appended.length]).toEqual([2, 3]);
  });
});
