import { afterEach, describe, expect, it, vi } from 'vitest';
import { lazyTilePlayer } from './lazyTilePlayer';
import type { StartTilePlayer, TilePlayerControl } from './tilePlayerFacility';
import { deferred, flush } from '../common/testing/pageTest';

const settings = () => ({ quality: '160p' as const, muted: true });
const video = () => document.createElement('video');
const NO_EVENTS = { rebuild: () => {}, refused: () => {}, played: () => {} };

function realPlayer() {
  const controls: (TilePlayerControl & { setQuality: ReturnType<typeof vi.fn>; destroy: ReturnType<typeof vi.fn> })[] =
    [];
  const start = vi.fn<StartTilePlayer>(() => {
    const control = { setQuality: vi.fn(), destroy: vi.fn() };
    controls.push(control);
    return control;
  });
  return { start, controls };
}

afterEach(() => vi.restoreAllMocks());

describe('player loaded on demand', () => {
  it('loads once for every tile and starts each player when it arrives', async () => {
    const engine = deferred<StartTilePlayer>();
    const load = vi.fn(() => engine.promise);
    const { start, controls } = realPlayer();
    const startLazy = lazyTilePlayer(load);

    const first = startLazy(video(), 'https://a/1.m3u8', settings, NO_EVENTS);
    startLazy(video(), 'https://a/2.m3u8', settings, NO_EVENTS);
    expect(load).not.toHaveBeenCalledTimes(2);
    first.setQuality('360p'); // before the engine: read from settings at start instead
    engine.resolve(start);
    await flush();

    expect(load).toHaveBeenCalledTimes(1);
    expect(start.mock.calls.map((call) => call[1])).toEqual(['https://a/1.m3u8', 'https://a/2.m3u8']);
    first.setQuality('auto');
    expect(controls[0].setQuality).toHaveBeenCalledExactlyOnceWith('auto');
    first.destroy();
    expect(controls[0].destroy).toHaveBeenCalledTimes(1);
  });

  it('never starts a player whose tile went before the engine arrived', async () => {
    const { start } = realPlayer();
    const startLazy = lazyTilePlayer(async () => start);
    startLazy(video(), 'https://a/1.m3u8', settings, NO_EVENTS).destroy();
    await flush();
    expect(start).not.toHaveBeenCalled();
  });

  it('reports a failed load and asks again for the next tile', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { start } = realPlayer();
    const load = vi.fn<() => Promise<StartTilePlayer>>().mockRejectedValueOnce(new Error('chunk missing'));
    load.mockResolvedValue(start);
    const startLazy = lazyTilePlayer(load);

    startLazy(video(), 'https://a/1.m3u8', settings, NO_EVENTS);
    await flush();
    expect(warn).toHaveBeenCalledWith('[hls] player not loaded: chunk missing');
    expect(start).not.toHaveBeenCalled();

    startLazy(video(), 'https://a/2.m3u8', settings, NO_EVENTS);
    await flush();
    expect(load).toHaveBeenCalledTimes(2);
    expect(start).toHaveBeenCalledTimes(1);
  });
});
