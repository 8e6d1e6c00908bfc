import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerEvents, PlayerSettings } from './tilePlayerFacility';

// A stand-in for hls.js that records what the tile player asks of it.
const hlsState = vi.hoisted(() => ({ supported: true, instances: [] as FakeHls[] }));

interface FakeHls {
  config: Record<string, unknown>;
  levels: { height: number; bitrate: number }[];
  currentLevel: number;
  loadLevel: number;
  autoLevelCapping: number;
  source?: string;
  media?: HTMLVideoElement;
  destroyed: boolean;
  loading: boolean;
  emit(event: string, data?: unknown): void;
}

vi.mock('hls.js', () => {
  class Hls {
    static Events = {
      MANIFEST_PARSED: 'hlsManifestParsed',
      LEVEL_SWITCHED: 'hlsLevelSwitched',
      LEVEL_LOADED: 'hlsLevelLoaded',
      MEDIA_ATTACHED: 'hlsMediaAttached',
      BUFFER_CREATED: 'hlsBufferCreated',
      FRAG_BUFFERED: 'hlsFragBuffered',
      ERROR: 'hlsError',
    };
    static ErrorDetails = {
      BUFFER_STALLED_ERROR: 'bufferStalledError',
      MANIFEST_LOAD_ERROR: 'manifestLoadError',
      MANIFEST_PARSING_ERROR: 'manifestParsingError',
      LEVEL_LOAD_ERROR: 'levelLoadError',
      AUDIO_TRACK_LOAD_ERROR: 'audioTrackLoadError',
      FRAG_LOAD_ERROR: 'fragLoadError',
      FRAG_PARSING_ERROR: 'fragParsingError',
    };
    static isSupported = () => hlsState.supported;
    levels: { height: number; bitrate: number }[] = [];
    currentLevel = 0;
    loadLevel = 0;
    autoLevelCapping = -1;
    destroyed = false;
    source?: string;
    media?: HTMLVideoElement;
    loading = true;
    private handlers = new Map<string, ((event: string, data: unknown) => void)[]>();
    constructor(public config: Record<string, unknown>) {
      hlsState.instances.push(this as unknown as FakeHls);
    }
    on(event: string, fn: (event: string, data: unknown) => void) {
      this.handlers.set(event, [...(this.handlers.get(event) ?? []), fn]);
    }
    emit(event: string, data?: unknown) {
      for (const fn of this.handlers.get(event) ?? []) fn(event, data);
    }
    stopLoad() {
      this.loading = false;
    }
    startLoad() {
      this.loading = true;
    }
    loadSource(url: string) {
      this.source = url;
    }
    attachMedia(video: HTMLVideoElement) {
      this.media = video;
    }
    destroy() {
      this.destroyed = true;
    }
  }
  return { default: Hls };
});

const { createHlsTilePlayer, engineTraits } = await import('./hlsTilePlayer');
const CHROMIUM = { switchesPictureSizeInPlace: true, dropsAudioAfterRepeatedInit: false };
const WEBKIT = { switchesPictureSizeInPlace: false, dropsAudioAfterRepeatedInit: true };
const startHlsTilePlayer = createHlsTilePlayer(CHROMIUM);

const ADDRESS = 'https://localhost:47802/hls/some-long-channel-name/master.m3u8?token=abc';
const chooseLevelIndex = (quality: PlayerSettings['quality']) => ({ '160p': 0, '360p': 1, auto: -1 })[quality];
const LADDER = [
  { height: 160, bitrate: 230_000 },
  { height: 360, bitrate: 800_400 },
  { height: 720, bitrate: 2_500_000 },
];

let logs: string[];
let video: HTMLVideoElement;
let play: ReturnType<typeof vi.fn>;
let rebuild: ReturnType<typeof vi.fn<(why: string) => void>>;
let refused: ReturnType<typeof vi.fn<(why: string) => void>>;
let events: PlayerEvents;

beforeEach(() => {
  hlsState.supported = true;
  hlsState.instances.length = 0;
  logs = [];
  vi.spyOn(console, 'log').mockImplementation((line: string) => void logs.push(line));
  video = document.createElement('video');
  play = vi.fn(() => Promise.reject(new Error('NotAllowedError')));
  video.play = play as unknown as HTMLVideoElement['play'];
  rebuild = vi.fn<(why: string) => void>();
  refused = vi.fn<(why: string) => void>();
  events = { rebuild, refused, played: vi.fn() };
});
// Players left running would keep the shared watchdog timer of one test's clock into the next.
const running: { destroy(): void }[] = [];
afterEach(() => {
  for (const control of running.splice(0)) control.destroy();
  vi.restoreAllMocks();
});

function start(settings: PlayerSettings, startPlayer = startHlsTilePlayer) {
  let current = settings;
  const control = startPlayer(video, ADDRESS, () => current, events);
  running.push(control);
  const hls = hlsState.instances[0]!;
  return { control, hls, set: (next: Partial<PlayerSettings>) => (current = { ...current, ...next }) };
}

describe('hls.js tile player', () => {
  it('creates the player with the tile configuration, loads, then attaches', () => {
    const { hls } = start({ quality: '160p', muted: true });
    expect(hls.config).toMatchObject({ startLevel: 0, capLevelToPlayerSize: false, maxBufferLength: 8 });
    expect(hls.source).toBe(ADDRESS);
    expect(hls.media).toBe(video);
  });

  it.each<[PlayerSettings['quality'], number]>([
    ['160p', 0],
    ['360p', 1],
    ['auto', -1],
  ])('chooses and locks the level for %s with the settings of the moment the list arrives', async (quality, level) => {
    const { hls, set } = start({ quality: '160p', muted: true });
    set({ quality, muted: false });
    hls.levels = LADDER;
    hls.emit('hlsManifestParsed');
    expect(logs).toEqual([
      `[hls] ${ADDRESS.slice(0, 48)}… faixas=[0:160p, 1:360p, 2:720p] | escolhido=${level} (${quality})`,
    ]);
    expect([hls.currentLevel, hls.autoLevelCapping]).toEqual([level, level]);
    expect(video.muted).toBe(false);
    expect(play).toHaveBeenCalledTimes(1);
    await Promise.resolve(); // the refused start is swallowed
  });

  it('where the engine keeps one picture size, "auto" at the start switches from the next segment, flushing nothing', () => {
    const { hls } = start({ quality: 'auto', muted: true }, createHlsTilePlayer(WEBKIT));
    hls.levels = LADDER;
    hls.emit('hlsManifestParsed');
    expect([hls.currentLevel, hls.loadLevel, hls.autoLevelCapping]).toEqual([0, -1, -1]);
  });

  it('logs level switches, with "?" and 0 for what is missing', () => {
    const { hls } = start({ quality: 'auto', muted: true });
    // A variant without BANDWIDTH reaches hls.js's list with a bitrate of NaN.
    hls.levels = [...LADDER, { height: 0, bitrate: 0 }, { height: 160, bitrate: NaN }];
    hls.emit('hlsLevelSwitched', { level: 1 });
    hls.emit('hlsLevelSwitched', { level: 3 });
    hls.emit('hlsLevelSwitched', { level: 4 });
    expect(logs).toEqual([
      '[hls] tocando faixa 1 = 360p (800 kbps)',
      '[hls] tocando faixa 3 = ?p (0 kbps)',
      '[hls] tocando faixa 4 = 160p (0 kbps)',
    ]);
  });

  it('re-applies the quality on a running player, and not before the list arrives', () => {
    const { hls, control } = start({ quality: '160p', muted: true });
    control.setQuality('360p');
    expect(logs).toEqual([]);
    hls.levels = LADDER;
    hls.emit('hlsManifestParsed');
    logs.length = 0;
    control.setQuality('360p');
    control.setQuality('auto');
    expect(logs).toEqual([
      '[hls] troca de qualidade → 360p = faixa 1 (360p)',
      '[hls] troca de qualidade → auto = faixa -1 (?p)',
    ]);
    expect([hls.currentLevel, hls.autoLevelCapping]).toEqual([-1, -1]);
    expect(hlsState.instances).toHaveLength(1);
  });

  it.each<[string, number, PlayerSettings['quality'], 'in place' | 'adaptive, buffer kept' | 'new player']>([
    ['160p playing, 360p chosen', 0, '360p', 'new player'],
    ['360p playing, 160p chosen', 1, '160p', 'new player'],
    ['160p playing, auto chosen: adaptive from the next segment', 0, 'auto', 'adaptive, buffer kept'],
    ['360p playing under auto, 360p chosen: same size', 1, '360p', 'in place'],
    ['nothing playing yet', -1, '360p', 'in place'],
  ])('where the engine keeps one picture size: %s → %s', (_name, playing, quality, expected) => {
    const { hls, control } = start({ quality: '160p', muted: true }, createHlsTilePlayer(WEBKIT));
    hls.levels = LADDER;
    hls.emit('hlsManifestParsed');
    hls.currentLevel = playing;
    logs.length = 0;
    control.setQuality(quality);
    expect(logs).toHaveLength(1);
    expect(rebuild).toHaveBeenCalledTimes(expected === 'new player' ? 1 : 0);
    if (expected === 'in place') expect(hls.currentLevel).toBe(chooseLevelIndex(quality));
    if (expected === 'adaptive, buffer kept') {
      // No immediate switch (it would empty the buffer): the level playing stays current.
      expect([hls.currentLevel, hls.loadLevel, hls.autoLevelCapping]).toEqual([playing, -1, -1]);
    }
  });

  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15', false],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0 Safari/537.36', true],
    ['Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36 Edg/131.0', true],
  ])('engine traits from %s', (userAgent, chromium) => {
    expect(engineTraits(userAgent)).toEqual(chromium ? CHROMIUM : WEBKIT);
  });

  // jsdom's clock never moves, so a player left alone is a player that never starts.
  it.each<[string, () => Promise<void>, boolean]>([
    ['its list never arrives', () => new Promise(() => undefined), true],
    ['the start is interrupted', () => Promise.reject(new DOMException('interrupted', 'AbortError')), true],
    ['the start is refused by policy', () => Promise.reject(new DOMException('refused', 'NotAllowedError')), false],
  ])('a player that never starts because %s: rebuilt after 20 s = %s', async (name, playResult, rebuilt) => {
    vi.useFakeTimers();
    try {
      play.mockImplementation(playResult);
      const { hls } = start({ quality: '160p', muted: true });
      if (name !== 'its list never arrives') {
        hls.levels = LADDER;
        hls.emit('hlsManifestParsed');
      }
      await vi.advanceTimersByTimeAsync(19_000);
      expect(rebuild).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(2_000);
      expect(rebuild.mock.calls).toEqual(rebuilt ? [['did not start']] : []);
    } finally {
      vi.useRealTimers();
    }
  });

  // [error, refused as]: only an answer about the address itself gives the address up.
  it.each<[string, Record<string, unknown>, string | null]>([
    ['403 on the master', { details: 'manifestLoadError', response: { code: 403 } }, 'HTTP 403 on the master'],
    ['404 on the master', { details: 'manifestLoadError', response: { code: 404 } }, 'HTTP 404 on the master'],
    ['401 on a variant', { details: 'levelLoadError', response: { code: 401 } }, 'HTTP 401 on the variant'],
    ['410 on a segment', { details: 'fragLoadError', response: { code: 410 } }, 'HTTP 410 on the segment'],
    [
      '403 on an audio playlist',
      { details: 'audioTrackLoadError', response: { code: 403 } },
      'HTTP 403 on the audio playlist',
    ],
    ['a master that does not parse', { details: 'manifestParsingError' }, 'the master does not parse'],
    ['500 on the master: the server, not the address', { details: 'manifestLoadError', response: { code: 500 } }, null],
    ['429 on a segment', { details: 'fragLoadError', response: { code: 429 } }, null],
    ['a segment that does not parse', { details: 'fragParsingError' }, null],
    ['a network failure (no status)', { details: 'levelLoadError', response: { code: 0 } }, null],
  ])('%s → refused: %s', (_name, error, why) => {
    const { hls } = start({ quality: '160p', muted: true });
    hls.emit('hlsError', error);
    hls.emit('hlsError', error);
    expect(refused.mock.calls).toEqual(why === null ? [] : [[why]]);
    expect(hls.loading).toBe(why === null);
  });

  it('a refused player no longer watches for stalls', async () => {
    vi.useFakeTimers();
    try {
      const { hls } = start({ quality: '160p', muted: true });
      hls.emit('hlsError', { details: 'manifestLoadError', response: { code: 403 } });
      await vi.advanceTimersByTimeAsync(60_000);
      expect(rebuild).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it.each<[string, boolean, number, number | null]>([
    ['a live playlist starts where hls.js puts it', true, 120, null],
    ['an ended playlist starts three segments before its end', false, 120, 114],
    ['an ended playlist shorter than that starts at its beginning', false, 5, null],
  ])('%s', (_name, live, total, from) => {
    const { hls } = start({ quality: '160p', muted: true });
    const startLoad = vi.spyOn(hls as unknown as { startLoad: (at: number) => void }, 'startLoad');
    const details = { live, totalduration: total, targetduration: 2, fragments: [{ cc: 0, start: 0 }] };
    hls.emit('hlsLevelLoaded', { details });
    hls.emit('hlsLevelLoaded', { details: { ...details, totalduration: total + 10 } });
    expect(startLoad.mock.calls).toEqual(from === null ? [] : [[from]]);
  });

  it('destroys the player when discarded', () => {
    const { hls, control } = start({ quality: '160p', muted: true });
    control.destroy();
    expect(hls.destroyed).toBe(true);
  });

  it('falls back to the element when hls.js is unsupported, and to nothing without native HLS', () => {
    hlsState.supported = false;
    vi.spyOn(video, 'canPlayType').mockReturnValue('maybe');
    const control = startHlsTilePlayer(video, ADDRESS, () => ({ quality: '360p', muted: true }), events);
    expect(video.src).toBe(ADDRESS);
    expect(video.muted).toBe(true);
    expect(play).toHaveBeenCalledTimes(1);
    control.setQuality('auto');
    control.destroy();
    expect(hlsState.instances).toHaveLength(0);
    expect(logs).toEqual([]);

    const bare = document.createElement('video');
    vi.spyOn(bare, 'canPlayType').mockReturnValue('');
    startHlsTilePlayer(bare, ADDRESS, () => ({ quality: '360p', muted: true }), events).destroy();
    expect(bare.getAttribute('src')).toBeNull();
  });
});
