import { act, render } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { ChannelEntry } from '../api/types';
import { translate } from '../i18n/translate';
import type { Quality } from './quality';
import { NOT_STARTED, STALLED } from './stallWatchdog';
import { StreamTile } from './StreamTile';
import { channel, fakeFacilities, withLiveTestPage } from './testSupport';

// The page's resolver talks to the shell; these views get a stand-in through the context.
vi.mock('./resolvePlaybackUrl', () => ({ resolvePlaybackUrl: async () => null }));

interface TileInputs {
  entry: ChannelEntry;
  muted?: boolean;
  quality?: Quality;
  reload?: number;
}

function mountTile(first: TileInputs) {
  const fx = fakeFacilities();
  const view = (inputs: TileInputs) => (
    <fx.Wrapper>
      <StreamTile
        channel={inputs.entry}
        muted={inputs.muted ?? true}
        quality={inputs.quality ?? '160p'}
        reload={inputs.reload ?? 0}
      />
    </fx.Wrapper>
  );
  const r = render(view(first));
  const frame = () => r.container.querySelector('iframe');
  const video = () => r.container.querySelector('video');
  return { ...fx, ...r, frame, video, update: (next: TileInputs) => r.rerender(view(next)) };
}

withLiveTestPage();

describe('stream tile', () => {
  it('plays the feed address at once, hidden, without asking the resolver', () => {
    const t = mountTile({ entry: channel('a', { playbackUrl: 'https://cdn/a.m3u8' }) });
    expect(t.pending).toHaveLength(0);
    expect(t.players.map((p) => p.address)).toEqual(['https://cdn/a.m3u8']);
    const video = t.video()!;
    expect(t.players[0]!.video).toBe(video);
    expect(video.autoplay).toBe(true);
    expect(video.muted).toBe(true);
    expect(video.style.width).toBe('1px');
    expect(video.style.height).toBe('1px');
    expect(video.style.position).toBe('absolute');
    expect(video.style.opacity).toBe('0');
    expect(video.style.pointerEvents).toBe('none');
    expect(t.frame()).toBeNull();
  });

  it('shows the hidden frame while resolving, then the player of the answer', async () => {
    const t = mountTile({ entry: channel('a b/c', { playbackUrl: '' }) });
    expect(t.pending.map((p) => p.slug)).toEqual(['a b/c']);
    const frame = t.frame()!;
    expect(frame.getAttribute('src')).toBe('https://player.kick.test/a%20b/c?autoplay=true&muted=true');
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts allow-same-origin');
    expect(frame.getAttribute('title')).toBe('a b/c');
    expect(frame.getAttribute('allow')).toBe('autoplay; fullscreen');
    expect(frame.getAttribute('loading')).toBe('lazy');
    expect(frame.getAttribute('referrerpolicy')).toBe('strict-origin-when-cross-origin');
    expect(frame.style.width).toBe('1px');
    expect(frame.style.opacity).toBe('0');
    expect(frame.style.pointerEvents).toBe('none');
    await act(() => t.pending[0]!.answer('https://cdn/r.m3u8'));
    expect(t.frame()).toBeNull();
    expect(t.live().map((p) => p.address)).toEqual(['https://cdn/r.m3u8']);
  });

  it('stays on the frame when the resolver answers none', async () => {
    const t = mountTile({ entry: channel('a') });
    await act(() => t.pending[0]!.answer(null));
    expect(t.frame()).not.toBeNull();
    expect(t.players).toHaveLength(0);
  });

  it('frames no player page the shell stopped, before the page loaded or while it shows', async () => {
    window.__LUMORA_STOPPED_FRAMES__ = ['https://player.kick.test/a?autoplay=true&muted=true'];
    try {
      const before = mountTile({ entry: channel('a') });
      await act(() => before.pending[0]!.answer(null));
      expect(before.frame()).toBeNull();
      before.unmount();

      const t = mountTile({ entry: channel('b') });
      await act(() => t.pending[0]!.answer(null));
      expect(t.frame()).not.toBeNull();
      window.__LUMORA_STOPPED_FRAMES__ = ['https://player.kick.test/a', 'https://player.kick.test/b'];
      await act(() => {
        window.dispatchEvent(new Event('lumora-stopped-frames'));
      });
      expect(t.frame()).toBeNull();
      expect(t.container.querySelector('.bg-overlay')).not.toBeNull();
    } finally {
      delete window.__LUMORA_STOPPED_FRAMES__;
    }
  });

  it('frames the page again, loaded anew, once the shell takes it off the list', async () => {
    try {
      const t = mountTile({ entry: channel('b') });
      await act(() => t.pending[0]!.answer(null));
      const first = t.frame();
      expect(first).not.toBeNull();
      window.__LUMORA_STOPPED_FRAMES__ = ['https://player.kick.test/b'];
      await act(() => {
        window.dispatchEvent(new Event('lumora-stopped-frames'));
      });
      expect(t.frame()).toBeNull();
      window.__LUMORA_STOPPED_FRAMES__ = [];
      await act(() => {
        window.dispatchEvent(new Event('lumora-stopped-frames'));
      });
      expect(t.frame()).not.toBeNull();
      expect(t.frame()).not.toBe(first);
    } finally {
      delete window.__LUMORA_STOPPED_FRAMES__;
    }
  });

  it.each(['javascript:alert(1)', 'data:text/html,<b>x</b>', 'lumora://app/', 'http://192.168.1.1/x', 'not a url', ''])(
    'shows no frame for the embed address %j',
    (embedUrl) => {
      const t = mountTile({ entry: channel('a', { embedUrl }) });
      expect(t.frame()).toBeNull();
      expect(t.container.querySelector('.bg-overlay')).not.toBeNull();
    },
  );

  it('plays only https addresses: another from the feed is asked of the resolver, another answer is none', async () => {
    const t = mountTile({ entry: channel('a', { playbackUrl: 'http://cdn/a.m3u8' }) });
    expect(t.pending.map((p) => p.slug)).toEqual(['a']);
    await act(() => t.pending[0]!.answer('javascript:alert(1)'));
    expect(t.players).toHaveLength(0);
    expect(t.frame()).not.toBeNull();
  });

  it('drops answers that come after the inputs changed or the tile left', async () => {
    const t = mountTile({ entry: channel('a') });
    t.update({ entry: channel('a'), reload: 1 });
    expect(t.pending).toHaveLength(2);
    await act(() => t.pending[1]!.answer('https://cdn/new.m3u8'));
    await act(() => t.pending[0]!.answer('https://cdn/old.m3u8'));
    expect(t.live().map((p) => p.address)).toEqual(['https://cdn/new.m3u8']);

    t.update({ entry: channel('a'), reload: 2 });
    t.unmount();
    await act(() => t.pending[2]!.answer('https://cdn/late.m3u8'));
    expect(t.players.map((p) => p.address)).toEqual(['https://cdn/new.m3u8', 'https://cdn/new.m3u8']);
    expect(t.live()).toHaveLength(0);
  });

  it('takes a playbackUrl the feed supplies later, dropping the pending answer', async () => {
    const t = mountTile({ entry: channel('a') });
    t.update({ entry: channel('a', { playbackUrl: 'https://cdn/feed.m3u8' }) });
    expect(t.frame()).toBeNull();
    await act(() => t.pending[0]!.answer('https://cdn/resolved.m3u8'));
    expect(t.live().map((p) => p.address)).toEqual(['https://cdn/feed.m3u8']);
  });

  it('keeps the old address while re-resolving after the entry loses its playbackUrl', async () => {
    const t = mountTile({ entry: channel('a', { playbackUrl: 'https://cdn/feed.m3u8' }) });
    t.update({ entry: channel('a', { playbackUrl: null }) });
    expect(t.pending).toHaveLength(1);
    expect(t.live().map((p) => p.address)).toEqual(['https://cdn/feed.m3u8']);
    await act(() => t.pending[0]!.answer(null));
    expect(t.live()).toHaveLength(0);
    expect(t.frame()).not.toBeNull();
  });

  it('keeps one player through quality, mute, viewer and title changes', () => {
    const entry = channel('a', { playbackUrl: 'https://cdn/a.m3u8' });
    const t = mountTile({ entry });
    const video = t.video();
    t.update({ entry: { ...entry, viewers: 99, title: 'new' }, quality: '360p', muted: false });
    expect(t.players).toHaveLength(1);
    expect(t.players[0]!.qualities).toEqual(['360p']);
    expect(t.video()).toBe(video);
    expect(video!.muted).toBe(false);
    expect(t.players[0]!.settings()).toEqual({ quality: '360p', muted: false });
  });

  it('re-creates the player on reload even for the same address', () => {
    const entry = channel('a', { playbackUrl: 'https://cdn/a.m3u8' });
    const t = mountTile({ entry });
    const first = t.video();
    t.update({ entry, reload: 1 });
    expect(t.players.map((p) => p.destroyed)).toEqual([true, false]);
    expect(t.players[1]!.address).toBe('https://cdn/a.m3u8');
    expect(t.video()).not.toBe(first);
  });

  it('builds a new player on a new element when the running one asks, with the settings of then', async () => {
    const entry = channel('a', { playbackUrl: 'https://cdn/a.m3u8' });
    const t = mountTile({ entry });
    const first = t.video();
    t.update({ entry, quality: '360p' });
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    await act(() => {
      t.players[0]!.rebuild('quality 360p');
      t.players[0]!.rebuild('quality 360p'); // asked twice: one new player
    });
    expect(t.players.map((p) => p.destroyed)).toEqual([true, false]);
    expect(t.players[1]!.video).toBe(t.video());
    expect(t.video()).not.toBe(first);
    expect(t.players[1]!.settings()).toEqual({ quality: '360p', muted: true });
    expect(log).toHaveBeenCalledWith('[hls] rebuilt: quality 360p');
    // A destroyed player's late request changes nothing.
    await act(() => t.players[0]!.rebuild(STALLED));
    expect(t.players).toHaveLength(2);
  });

  it('rebuilds players that never played with a growing wait, and one that played at once', async () => {
    vi.useFakeTimers();
    try {
      vi.spyOn(console, 'log').mockImplementation(() => undefined);
      const t = mountTile({ entry: channel('a', { playbackUrl: 'https://cdn/a.m3u8' }) });
      const ask = async (why: string) => act(() => t.players.at(-1)!.rebuild(why));
      const after = async (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

      await ask(NOT_STARTED); // the first rebuild comes at once
      expect(t.players).toHaveLength(2);
      for (const wait of [2000, 4000, 8000, 16_000, 32_000, 60_000, 60_000]) {
        const before = t.players.length;
        await ask(NOT_STARTED);
        await after(wait - 1);
        expect(t.players).toHaveLength(before);
        await after(1);
        expect(t.players).toHaveLength(before + 1);
        expect(t.live()).toHaveLength(1);
      }
      expect(t.players).toHaveLength(9);
      // It played: at once, and the count starts again.
      await act(() => t.players.at(-1)!.played());
      await ask(STALLED);
      expect(t.players).toHaveLength(10);
      await ask(NOT_STARTED);
      expect(t.players).toHaveLength(11);
      // A tile that leaves while a rebuild waits starts nothing more.
      await ask(NOT_STARTED);
      t.unmount();
      await after(60_000);
      expect(t.players).toHaveLength(11);
    } finally {
      vi.useRealTimers();
    }
  });

  it('reloads the frame page on mute toggle and on reload', () => {
    const t = mountTile({ entry: channel('a') });
    const first = t.frame();
    t.update({ entry: channel('a'), muted: false });
    const second = t.frame()!;
    expect(second).not.toBe(first);
    expect(second.getAttribute('src')).toBe('https://player.kick.test/a?autoplay=true&muted=false');
    t.update({ entry: channel('a'), muted: false, quality: 'auto' });
    expect(t.frame()).toBe(second);
    t.update({ entry: channel('a'), muted: false, reload: 1 });
    expect(t.frame()).not.toBe(second);
  });

  it('shows the overlay and the meta row', () => {
    const t = mountTile({ entry: channel('a', { displayName: 'Alpha', title: 'Live now', viewers: 1234567 }) });
    expect(t.container.querySelector('.bg-overlay')!.textContent).toBe(`● ${translate('pt', 'mv.inBackground')}`);
    const name = t.container.querySelector('.mv-name')!;
    expect(name.textContent).toBe('Alpha');
    expect(name.getAttribute('title')).toBe('Live now');
    expect(t.container.querySelector('.mv-viewers')!.textContent).toBe('1.234.567');
  });
});
