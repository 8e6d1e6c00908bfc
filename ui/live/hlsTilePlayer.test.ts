import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerSettings } from './tilePlayerFacility';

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
  emit(event: string, data?: unknown): void;
}

vi.mock('hls.js', () => {
  class Hls {
    static Events = {
      MANIFEST_PARSED: 'hlsManifestParsed',
      LEVEL_SWITCHED: 'hlsLevelSwitched',
      LEVEL_LOADED: 'hlsLevelLoaded',
      MEDIA_ATTACHED: 'hlsMediaAttached',
      FRAG_BUFFERED: 'hlsFragBuffered',
      ERROR: 'hlsError',
    };
    static ErrorDetails = { BUFFER_STALLED_ERROR: 'bufferStalledError' };
    static isSupported = () => hlsState.supported;
    levels: { height: number; bitrate: number }[] = [];
    currentLevel = 0;
    loadLevel = 0;
    autoLevelCapping = -1;
    destroyed = false;
    source?: string;
    media?: HTMLVideoElement;
    private handlers = new Map<string, (event: string, data: unknown) => void>();
    constructor(public config: Record<string, unknown>) {
      hlsState.instances.push(this as unknown as FakeHls);
    }
    on(event: string, fn: (event: string, data: unknown) => void) {
      this.handlers.set(event, fn);
    }
    emit(event: string, data?: unknown) {
      this.handlers.get(event)?.(event, data);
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
const startHlsTilePlayer = createHlsTilePlayer({ switchesPictureSizeInPlace: true });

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

beforeEach(() => {
  hlsState.supported = true;
  hlsState.instances.length = 0;
  logs = [];
  vi.spyOn(console, 'log').mockImplementation((line: string) => void logs.push(line));
  video = document.createElement('video');
  play = vi.fn(() => Promise.reject(new Error('NotAllowedError')));
  video.play = play as unknown as HTMLVideoElement['play'];
  rebuild = vi.fn<(why: string) => void>();
});
// Players left running would keep the shared watchdog timer of one test's clock into the next.
const running: { destroy(): void }[] = [];
afterEach(() => {
  for (const control of running.splice(0)) control.destroy();
  vi.restoreAllMocks();
});

function start(settings: PlayerSettings, startPlayer = startHlsTilePlayer) {
  let current = settings;
  const control = startPlayer(video, ADDRESS, () => current, rebuild);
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

  it('logs level switches, with "?" and 0 for what is missing', () => {
    const { hls } = start({ quality: 'auto', muted: true });
    hls.levels = [...LADDER, { height: 0, bitrate: 0 }];
    hls.emit('hlsLevelSwitched', { level: 1 });
    hls.emit('hlsLevelSwitched', { level: 3 });
    expect(logs).toEqual(['[hls] tocando faixa 1 = 360p (800 kbps)', '[hls] tocando faixa 3 = ?p (0 kbps)']);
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
    const { hls, control } = start(
      { quality: '160p', muted: true },
      createHlsTilePlayer({ switchesPictureSizeInPlace: false }),
    );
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
  ])('engine traits from %s', (userAgent, inPlace) => {
    expect(engineTraits(userAgent).switchesPictureSizeInPlace).toBe(inPlace);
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

  it('destroys the player when discarded', () => {
    const { hls, control } = start({ quality: '160p', muted: true });
    control.destroy();
    expect(hls.destroyed).toBe(true);
  });

  it('falls back to the element when hls.js is unsupported, and to nothing without native HLS', () => {
    hlsState.supported = false;
    vi.spyOn(video, 'canPlayType').mockReturnValue('maybe');
    const control = startHlsTilePlayer(video, ADDRESS, () => ({ quality: '360p', muted: true }), rebuild);
    expect(video.src).toBe(ADDRESS);
    expect(video.muted).toBe(true);
    expect(play).toHaveBeenCalledTimes(1);
    control.setQuality('auto');
    control.destroy();
    expect(hlsState.instances).toHaveLength(0);
    expect(logs).toEqual([]);

    const bare = document.createElement('video');
    vi.spyOn(bare, 'canPlayType').mockReturnValue('');
    startHlsTilePlayer(bare, ADDRESS, () => ({ quality: '360p', muted: true }), rebuild).destroy();
    expect(bare.getAttribute('src')).toBeNull();
  });
});
