// A tile whose address is refused: what it asks the resolver (the real one, with its cache, over
// a stand-in of the Kick site), what it plays meanwhile, and how long it waits between tries.
import { act, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelEntry } from '../api/types';
import { createResolver } from './playbackResolver';
import { StreamTile } from './StreamTile';
import { channel, fakeFacilities, withLiveTestPage } from './testSupport';

vi.mock('./resolvePlaybackUrl', () => ({ resolvePlaybackUrl: async () => null }));

/**
 * The Kick site's channel interface: each answer a new tokened address, as the real one gives,
 * or none (`offline`: a record without playback_url) from the moment it is set.
 */
function kickSite() {
  const site = { requests: 0, offline: false };
  const resolve = createResolver({
    kickOrigin: 'https://kick.test',
    now: () => Date.now(),
    inShell: () => true,
    loadFetch: async () => async () => {
      site.requests += 1;
      const playback_url = site.offline ? null : `https://cdn/a.m3u8?token=${site.requests}`;
      return new Response(JSON.stringify({ playback_url }), { status: 200 });
    },
  });
  return { site, resolve };
}

function mountTile(entry: ChannelEntry) {
  const { site, resolve } = kickSite();
  const fx = fakeFacilities(resolve);
  const r = render(
    <fx.Wrapper>
      <StreamTile channel={entry} muted quality="160p" reload={0} />
    </fx.Wrapper>,
  );
  const playing = () => fx.live().map((p) => p.address);
  const frame = () => r.container.querySelector('iframe') !== null;
  const refuse = () => act(() => fx.live().at(-1)!.refused('HTTP 403 on the master'));
  const played = () => act(() => fx.live().at(-1)!.played());
  const after = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
  return { site, players: fx.players, playing, frame, refuse, played, after, unmount: r.unmount };
}

withLiveTestPage();
beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => void vi.useRealTimers());

const FEED = 'https://cdn/feed.m3u8';

describe('a tile whose address is refused', () => {
  // [case, the channel entry, a minute passes before the refusal, the Kick site offline by then,
  //  Kick requests after the refusal, what the tile shows then]
  it.each<[string, ChannelEntry, boolean, boolean, number, string]>([
    [
      'a resolved address, refused after the minute: asked again, the new one plays',
      channel('a'),
      true,
      false,
      2,
      'token=2',
    ],
    ['a resolved address, refused, the answer now none: the frame', channel('a'), true, true, 2, 'frame'],
    [
      'the feed address refused: the resolver asked, its address plays',
      channel('a', { playbackUrl: FEED }),
      false,
      false,
      1,
      'token=1',
    ],
    [
      'the feed address refused, the resolver has none: the frame',
      channel('a', { playbackUrl: FEED }),
      false,
      true,
      1,
      'frame',
    ],
    [
      'refused within the resolver minute: no second request, the frame until a new address',
      channel('a'),
      false,
      false,
      1,
      'frame',
    ],
  ])('%s', async (_name, entry, minutePasses, offline, requests, shows) => {
    const t = mountTile(entry);
    await t.after(0);
    expect(t.playing()).toEqual([entry.playbackUrl ?? 'https://cdn/a.m3u8?token=1']);
    if (minutePasses) await t.after(60_000);
    t.site.offline = offline;
    await t.refuse();
    await t.after(0);
    expect(t.site.requests).toBe(requests);
    if (shows === 'frame') {
      expect(t.frame()).toBe(true);
      expect(t.playing()).toEqual([]);
    } else {
      expect(t.frame()).toBe(false);
      expect(t.playing()).toEqual([`https://cdn/a.m3u8?${shows}`]);
    }
  });

  it('a refused address the cache still holds is not played again; the next new one is', async () => {
    const t = mountTile(channel('a'));
    await t.after(0);
    await t.refuse();
    await t.after(0);
    // Asked again every 2 s, answered from the cache, no request, no player.
    for (let s = 2; s < 60; s += 2) {
      await t.after(2000);
      expect([t.site.requests, t.playing(), t.frame()]).toEqual([1, [], true]);
    }
    await t.after(2000);
    expect([t.site.requests, t.playing()]).toEqual([2, ['https://cdn/a.m3u8?token=2']]);
  });

  it('waits 2 s doubling to a minute between refused players, and starts over once one plays', async () => {
    const t = mountTile(channel('a'));
    await t.after(0);
    // Each try a minute after the last answer, so every ask finds the cache stale.
    const waits: number[] = [];
    for (let i = 0; i < 8; i++) {
      await t.after(60_000);
      const before = t.site.requests;
      await t.refuse();
      await t.after(0);
      let waited = 0;
      while (t.site.requests === before) {
        await t.after(1000);
        waited += 1000;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([0, 2000, 4000, 8000, 16_000, 32_000, 60_000, 60_000]);
    await t.played();
    await t.after(60_000);
    const before = t.site.requests;
    await t.refuse();
    await t.after(0);
    expect(t.site.requests).toBe(before + 1);
  });

  it('ignores a refusal of an address no longer shown, and any after the tile left', async () => {
    const t = mountTile(channel('a', { playbackUrl: FEED }));
    const feedPlayer = t.players[0]!;
    await t.refuse();
    await t.after(0);
    expect(t.playing()).toEqual(['https://cdn/a.m3u8?token=1']);
    await act(() => feedPlayer.refused('HTTP 403 on the master'));
    await t.after(60_000);
    expect([t.site.requests, t.playing()]).toEqual([1, ['https://cdn/a.m3u8?token=1']]);
    await t.refuse();
    t.unmount();
    await t.after(120_000);
    expect(t.site.requests).toBe(1);
  });
});
