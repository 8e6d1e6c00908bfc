import { act, fireEvent, render } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { ChannelEntry } from '../api/types';
import { translate } from '../i18n/translate';
import { MultiViewGrid } from './MultiViewGrid';
import { channel, fakeFacilities, withLiveTestPage } from './testSupport';

// The page's resolver talks to the shell; these views get a stand-in through the context.
vi.mock('./resolvePlaybackUrl', () => ({ resolvePlaybackUrl: async () => null }));

// Renders of each tile, by slug: the real tile, counted.
const renders = vi.hoisted(() => new Map<string, number>());
vi.mock('./StreamTile', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./StreamTile')>();
  return {
    ...actual,
    StreamTile: (props: Parameters<typeof actual.StreamTile>[0]) => {
      renders.set(props.channel.slug, (renders.get(props.channel.slug) ?? 0) + 1);
      return actual.StreamTile(props);
    },
  };
});
const rendersSince = (act: () => void) => {
  renders.clear();
  act();
  return Object.fromEntries(renders);
};

const t = (key: string) => translate('pt', key);
const playing = (slug: string) => channel(slug, { playbackUrl: `https://cdn/${slug}.m3u8` });

function mountGrid(channels: ChannelEntry[], connected = true, totalOnline = 7) {
  const fx = fakeFacilities();
  const view = (list: ChannelEntry[], open = connected) => (
    <fx.Wrapper>
      <MultiViewGrid channels={list} totalOnline={totalOnline} connected={open} />
    </fx.Wrapper>
  );
  const r = render(view(channels));
  const q = <E extends Element = HTMLElement>(sel: string) => r.container.querySelector<E>(sel);
  const button = (label: string) => [...r.container.querySelectorAll('button')].find((b) => shown(b) === label)!;
  const cards = () => [...r.container.querySelectorAll<HTMLElement>('.mv-card')];
  return {
    ...fx,
    ...r,
    q,
    button,
    cards,
    update: (list: ChannelEntry[], open = connected) => r.rerender(view(list, open)),
  };
}

/** A button's text as shown: without the words only a screen reader gets. */
const shown = (b: Element) =>
  [...b.childNodes]
    .filter((n) => !(n instanceof Element && n.classList.contains('sr-only')))
    .map((n) => n.textContent)
    .join('');

withLiveTestPage();

describe('multi-view grid', () => {
  it('starts from the defaults: 4 columns, 160p, muted', () => {
    const g = mountGrid([playing('a')]);
    const on = [...g.container.querySelectorAll('button.on')].map(shown);
    expect(on).toEqual([t('mv.mute'), '160p', '4']);
    expect(g.q('.mv-grid')!.style.gridTemplateColumns).toBe('repeat(4, minmax(0, 1fr))');
    expect(g.players[0]!.settings()).toEqual({ quality: '160p', muted: true });
  });

  it('shows the two pills, counting the list it shows', () => {
    const g = mountGrid([], true, 5);
    expect(g.q('.online-pill')!.textContent).toBe(`● 5 ${t('net.online')}`);
    expect(g.q('.live-pill')!.textContent).toBe(`0 ${t('mv.live')}`);
    g.update([playing('a'), playing('b')]);
    expect(g.q('.live-pill')!.textContent).toBe(`2 ${t('mv.live')}`);
  });

  it.each<[string, ChannelEntry[], boolean, string]>([
    ['empty and not connected: loading line', [], false, '.loading-center'],
    ['empty and connected: empty box', [], true, '.mv-empty'],
    ['channels while disconnected: the grid', [playing('a')], false, '.mv-grid'],
  ])('body: %s', (_name, list, connected, selector) => {
    const g = mountGrid(list, connected);
    expect(g.q(selector)).not.toBeNull();
    expect(g.container.querySelectorAll('.loading-center, .mv-empty, .mv-grid')).toHaveLength(1);
  });

  it('keeps every tile element in place when the feed reorders, adds and drops channels', () => {
    const g = mountGrid([playing('a'), playing('b'), playing('c')]);
    const grid = g.q('.mv-grid')!;
    const [a, b, c] = g.cards();
    const videos = g.cards().map((card) => card.querySelector('video'));
    const removed: Node[] = [];
    const observer = new MutationObserver((records) => records.forEach((rec) => removed.push(...rec.removedNodes)));
    observer.observe(grid, { childList: true, subtree: true });

    g.update([playing('c'), playing('a'), playing('b')]);
    g.update([playing('d'), playing('c'), playing('a')]);
    observer.takeRecords().forEach((rec) => removed.push(...rec.removedNodes));
    observer.disconnect();

    expect(removed).toEqual([b]);
    expect(g.cards()).toEqual([a, c, g.cards()[2]]);
    expect(g.cards().map((card) => card.dataset.slug)).toEqual(['a', 'c', 'd']);
    // On screen they follow the feed: d, c, a.
    expect(g.cards().map((card) => card.style.order)).toEqual(['2', '1', '0']);
    expect([a, c].map((card) => card!.querySelector('video'))).toEqual([videos[0], videos[2]]);
    expect(g.players.map((p) => [p.address.slice(12), p.destroyed])).toEqual([
      ['a.m3u8', false],
      ['b.m3u8', true],
      ['c.m3u8', false],
      ['d.m3u8', false],
    ]);
  });

  // WebKitGTK freezes a playing video whose element is taken out of the page and put back, so a
  // tile leaving must not move any other tile's nodes, wherever it sat.
  it.each([
    ['first', 'a'],
    ['middle', 'c'],
    ['last', 'e'],
  ])('leaves the other four tiles in place when the %s of five leaves', (_where, leaving) => {
    const slugs = ['a', 'b', 'c', 'd', 'e'];
    const g = mountGrid(slugs.map(playing));
    const videos = new Map(g.cards().map((card) => [card.dataset.slug!, card.querySelector('video')!]));
    const inserted: Node[] = [];
    const removed: Node[] = [];
    const observer = new MutationObserver((records) =>
      records.forEach((rec) => {
        inserted.push(...rec.addedNodes);
        removed.push(...rec.removedNodes);
      }),
    );
    observer.observe(g.container, { childList: true, subtree: true });
    const insertBefore = vi.spyOn(Node.prototype, 'insertBefore');
    const appendChild = vi.spyOn(Node.prototype, 'appendChild');

    const staying = slugs.filter((slug) => slug !== leaving);
    g.update(staying.map(playing));
    observer.takeRecords().forEach((rec) => {
      inserted.push(...rec.addedNodes);
      removed.push(...rec.removedNodes);
    });
    observer.disconnect();

    expect(g.cards().map((card) => card.dataset.slug)).toEqual(staying);
    expect(g.cards().map((card) => card.querySelector('video'))).toEqual(staying.map((slug) => videos.get(slug)));
    expect(inserted).toEqual([]);
    expect(insertBefore).not.toHaveBeenCalled();
    expect(appendChild).not.toHaveBeenCalled();
    expect(removed.map((node) => (node as HTMLElement).dataset.slug)).toEqual([leaving]);
    expect(g.live().map((p) => p.address.slice(12, 13))).toEqual(staying);
  });

  it('gives a channel that leaves and returns a new tile', () => {
    const g = mountGrid([playing('a'), playing('b')]);
    const first = g.cards()[0];
    g.update([playing('b')]);
    g.update([playing('b'), playing('a')]);
    expect(g.cards()).not.toContain(first);
    expect(g.live().map((p) => p.address)).toEqual(['https://cdn/b.m3u8', 'https://cdn/a.m3u8']);
  });

  it('changes columns by layout only', () => {
    const g = mountGrid([playing('a'), playing('b'), playing('c')]);
    fireEvent.click(g.button('12'));
    expect(g.q('.mv-grid')!.style.gridTemplateColumns).toBe('repeat(12, minmax(0, 1fr))');
    expect(g.button('12').className).toBe('col-btn on');
    expect(g.players.every((p) => !p.destroyed)).toBe(true);
    expect(g.players).toHaveLength(3);
  });

  it('passes quality and mute to running players without re-creating them', () => {
    const g = mountGrid([playing('a'), playing('b')]);
    fireEvent.click(g.button('360p'));
    // The toggle keeps one name; its state says whether the grid is muted.
    const toggle = g.button(t('mv.mute'));
    const named = () => [toggle.querySelector('.sr-only')!.textContent, toggle.getAttribute('aria-pressed')];
    expect(named()).toEqual([t('mv.muteToggle'), 'true']);
    fireEvent.click(toggle);
    expect(named()).toEqual([t('mv.muteToggle'), 'false']);
    expect(g.players).toHaveLength(2);
    expect(g.players.map((p) => p.qualities)).toEqual([['360p'], ['360p']]);
    expect(g.players.map((p) => p.video.muted)).toEqual([false, false]);
    expect(g.button(t('mv.sound')).className).toBe('ctl');
  });

  it('re-creates every player and asks again for resolved addresses on reload-all', async () => {
    const g = mountGrid([playing('a'), channel('b')]);
    await act(() => g.pending[0]!.answer('https://cdn/b-resolved.m3u8'));
    expect(g.live()).toHaveLength(2);
    fireEvent.click(g.button(t('mv.reload')));
    fireEvent.click(g.button(t('mv.reload')));
    expect(g.players).toHaveLength(6);
    expect(g.live().map((p) => p.address)).toEqual(['https://cdn/a.m3u8', 'https://cdn/b-resolved.m3u8']);
    expect(g.pending.map((p) => p.slug)).toEqual(['b', 'b', 'b']);
  });

  // Every feed message brings every channel as a new record. (A new address renders its tile
  // twice: once for the record, once as the tile takes the address.)
  it.each<[string, (list: ChannelEntry[]) => ChannelEntry[], string[]]>([
    ['the same snapshot again', (list) => list.map((c) => ({ ...c })), []],
    ['one viewer count', (list) => list.map((c) => (c.slug === 'b' ? { ...c, viewers: 11 } : { ...c })), ['b']],
    ['one title', (list) => list.map((c) => (c.slug === 'c' ? { ...c, title: 'new' } : { ...c })), ['c']],
    [
      'one address',
      (list) => list.map((c) => (c.slug === 'a' ? { ...c, playbackUrl: 'https://cdn/a2.m3u8' } : c)),
      ['a'],
    ],
    ['a channel added at the end', (list) => [...list.map((c) => ({ ...c })), playing('d')], ['d']],
    ['the last channel gone', (list) => list.slice(0, 2).map((c) => ({ ...c })), []],
  ])('a snapshot changing %s renders only the tiles it changed', (_name, next, changed) => {
    const list = ['a', 'b', 'c'].map(playing);
    const g = mountGrid(list);
    expect(Object.keys(rendersSince(() => g.update(next(list))))).toEqual(changed);
  });

  it('renders a tile once for a new viewer count, with its new figure', () => {
    const list = ['a', 'b'].map((slug) => playing(slug));
    const g = mountGrid(list);
    expect(rendersSince(() => g.update([list[0]!, { ...list[1]!, viewers: 1234 }]))).toEqual({ b: 1 });
    expect(g.cards().map((card) => card.querySelector('.mv-viewers')!.textContent)).toEqual(['10', '1.234']);
  });

  it('renders every tile for a setting they all share, and none for the columns', () => {
    const g = mountGrid(['a', 'b', 'c'].map(playing));
    expect(rendersSince(() => fireEvent.click(g.button('12')))).toEqual({});
    expect(rendersSince(() => fireEvent.click(g.button(t('mv.mute'))))).toEqual({ a: 1, b: 1, c: 1 });
  });
});
