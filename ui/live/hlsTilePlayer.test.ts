import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerSettings } from './tilePlayerFacility';

// A stand-in for hls.js that records what the tile player asks of it.
const hlsState = vi.hoisted(() => ({ supported: true, instances: [] as FakeHls[] }));

interface FakeHls {
  config: Record<string, unknown>;
  levels: { height: number; bitrate: number }[];
  currentLevel: number;
  autoLevelCapping: number;
  source?: string;
  media?: HTMLVideoElement;
  destroyed: boolean;
  emit(event: string, data?: unknown): void;
}

vi.mock('hls.js', () => {
  class Hls {
    static Events = { MANIFEST_PARSED: 'hlsManifestParsed', LEVEL_SWITCHED: 'hlsLevelSwitched' };
    static isSupported = () => hlsState.supported;
    levels: { height: number; bitrate: number }[] = [];
    currentLevel = 0;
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

const { startHlsTilePlayer } = await import('./hlsTilePlayer');

const ADDRESS = 'https://localhost:47802/hls/some-long-channel-name/master.m3u8?token=abc';
const LADDER = [
  { height: 160, bitrate: 230_000 },
  { height: 360, bitrate: 800_400 },
  { height: 720, bitrate: 2_500_000 },
];

let logs: string[];
let video: HTMLVideoElement;
let play: ReturnType<typeof vi.fn>;

beforeEach(() => {
  hlsState.supported = true;
  hlsState.instances.length = 0;
  logs = [];
  vi.spyOn(console, 'log').mockImplementation((line: string) => void logs.push(line));
  video = document.createElement('video');
  play = vi.fn(() => Promise.reject(new Error('NotAllowedError')));
  video.play = play as unknown as HTMLVideoElement['play'];
});
afterEach(() => vi.restoreAllMocks());

function start(settings: PlayerSettings) {
  let current = settings;
  const control = startHlsTilePlayer(video, ADDRESS, () => current);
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

  it('destroys the player when discarded', () => {
    const { hls, control } = start({ quality: '160p', muted: true });
    control.destroy();
    expect(hls.destroyed).toBe(true);
  });

  it('falls back to the element when hls.js is unsupported, and to nothing without native HLS', () => {
    hlsState.supported = false;
    vi.spyOn(video, 'canPlayType').mockReturnValue('maybe');
    const control = startHlsTilePlayer(video, ADDRESS, () => ({ quality: '360p', muted: true }));
    expect(video.src).toBe(ADDRESS);
    expect(video.muted).toBe(true);
    expect(play).toHaveBeenCalledTimes(1);
    control.setQuality('auto');
    control.destroy();
    expect(hlsState.instances).toHaveLength(0);
    expect(logs).toEqual([]);

    const bare = document.createElement('video');
    vi.spyOn(bare, 'canPlayType').mockReturnValue('');
    startHlsTilePlayer(bare, ADDRESS, () => ({ quality: '360p', muted: true })).destroy();
    expect(bare.getAttribute('src')).toBeNull();
  });
});
