import { fireEvent } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { actOnSwap, getSwapProfile, listAvailableMembers } from '../api/swaps';
import type { SwapRecord } from '../api/types';
import { installFeedTestServer, type FeedTestServer } from '../api/feedTestServer';
import { CLUB_URL } from '../config';
import { TradeloopBoard } from './TradeloopBoard';
import { renderEn, settle, t, withBoardTestPage } from './testSupport';

vi.mock('../api/swaps', () => ({
  getSwapProfile: vi.fn(),
  saveSwapProfile: vi.fn(),
  listAvailableMembers: vi.fn(),
  proposeSwap: vi.fn(),
  actOnSwap: vi.fn(),
}));

let feeds: FeedTestServer;

/** Delivers one Swap feed message, as raw data. */
const push = (data: string) => feeds.requests.at(-1)!.send(data);
const lists = (active: unknown[] = [], history: unknown[] = [], disputes: unknown[] = []) =>
  push(JSON.stringify({ active, history, disputes }));

const swap = (id: number, extra: Partial<SwapRecord> = {}): SwapRecord => ({
  id,
  role: 'target',
  status: 'pending',
  quantity: 3,
  other: { name: 'Bruno Costa' },
  iConfirmed: false,
  otherConfirmed: false,
  ...extra,
});

withBoardTestPage();
beforeEach(() => {
  feeds = installFeedTestServer({ answer: true });
  vi.mocked(getSwapProfile).mockReturnValue(new Promise(() => {}));
  vi.mocked(listAvailableMembers).mockResolvedValue({ items: [] });
  vi.mocked(actOnSwap).mockResolvedValue(undefined);
  return () => vi.unstubAllGlobals();
});

function mountBoard() {
  const r = renderEn(<TradeloopBoard token="t+k/1" />);
  const tab = (name: string) => r.q<HTMLButtonElement>(`.tabs button[data-tab=${name}]`)!;
  const open = (name: string) => fireEvent.click(tab(name));
  const cards = () => r.all('.swap-card');
  return { ...r, tab, open, cards };
}

describe('Tradeloop board', () => {
  it('opens the Swap feed and starts on Browse, with the disclaimer and the availability card', async () => {
    const b = mountBoard();
    expect(feeds.requests.map((s) => s.url)).toEqual([`${CLUB_URL}/api/swaps/stream?token=t%2Bk%2F1`]);
    expect(b.q('.swap > .swap-warn')!.textContent).toBe(t('swap.disclaimer'));
    expect(b.q('.swap-warn svg.icon-warning')!.getAttribute('width')).toBe('18');
    expect(b.q('.swap-layout > .swap-avail')).not.toBeNull();
    expect(b.all('.tabs button').map((x) => x.textContent)).toEqual(
      ['swap.tab.browse', 'swap.tab.active', 'swap.tab.history', 'swap.tab.disputes'].map(t),
    );
    expect(b.tab('browse').classList.contains('on')).toBe(true);
    expect(listAvailableMembers).toHaveBeenCalledTimes(1);
    await settle();
    expect(b.q('.swap-main .mv-empty')!.textContent).toBe(t('swap.noneAvailable'));

    b.unmount();
    expect(feeds.requests[0]!.closed).toBe(true);
  });

  it('counts active swaps in a pill and disputes in a warning pill, only when there are any', async () => {
    const b = mountBoard();
    expect(b.all('.pill')).toHaveLength(0);
    await lists([swap(1), swap(2), swap(3)], [swap(4, { status: 'completed' })]);
    expect(b.tab('active').textContent).toBe(`${t('swap.tab.active')} 3`);
    expect(b.tab('active').querySelector('.pill:not(.warn)')!.textContent).toBe('3');
    expect(b.tab('disputes').querySelector('.pill')).toBeNull();
    expect(b.tab('history').querySelector('.pill')).toBeNull();
    await lists([], [], [swap(5, { status: 'disputed' })]);
    expect(b.tab('active').querySelector('.pill')).toBeNull();
    expect(b.tab('disputes').querySelector('.pill.warn')!.textContent).toBe('1');
  });

  it('shows each list under its tab, or its empty text', async () => {
    const b = mountBoard();
    for (const [tab, empty] of [
      ['active', 'swap.noActive'],
      ['history', 'swap.noHistory'],
      ['disputes', 'swap.noDisputes'],
    ]) {
      b.open(tab!);
      expect(b.tab(tab!).classList.contains('on')).toBe(true);
      expect(b.q('.swap-main .mv-empty')!.textContent).toBe(t(empty!));
    }
    await lists(
      [swap(1)],
      [swap(2, { status: 'completed', other: { name: 'Eva Lima' } })],
      [swap(3, { status: 'disputed', other: { name: 'Carla Mendes' } })],
    );
    expect(b.all('.swap-name').map((n) => n.textContent)).toEqual(['Carla Mendes']);
    b.open('history');
    expect(b.all('.swap-name').map((n) => n.textContent)).toEqual(['Eva Lima']);
  });

  it('draws a swap card: other member, role line, status badge, message, confirmation line', async () => {
    const b = mountBoard();
    b.open('active');
    await lists([
      swap(1, {
        role: 'requester',
        quantity: 2,
        message: 'Bora trocar?',
        other: { name: 'Ana Ribeiro', avatar: 'https://k/a.png' },
      }),
      swap(2, { status: 'accepted', iConfirmed: false, otherConfirmed: true }),
      swap(3, { status: 'accepted', iConfirmed: true, otherConfirmed: false }),
      swap(4, { status: 'accepted', iConfirmed: true, otherConfirmed: true, message: '' }),
    ]);
    const [asked, accepted, confirmed, both] = b.cards();
    expect(asked!.querySelector('img.avatar-img')!.getAttribute('alt')).toBe('Ana Ribeiro');
    expect(asked!.querySelector('.swap-card-id .muted')!.textContent).toBe(
      `${t('swap.youAsked')} · 2 ${t('swap.subs')}`,
    );
    expect(asked!.querySelector('.badge')!.className).toBe('badge st-pending');
    expect(asked!.querySelector('.badge')!.textContent).toBe(t('swap.status.pending'));
    expect(asked!.querySelector('.swap-msg')!.textContent).toBe('“Bora trocar?”');
    expect(asked!.querySelector(':scope > .muted')).toBeNull();

    expect(accepted!.querySelector('.swap-card-id .muted')!.textContent).toBe(
      `${t('swap.askedYou')} · 3 ${t('swap.subs')}`,
    );
    expect(accepted!.querySelector('.badge')!.className).toBe('badge st-accepted');
    expect(accepted!.querySelector(':scope > .muted')!.textContent).toBe(
      `${t('swap.confirmHint')} · ${t('swap.otherConfirmed')}`,
    );
    expect(confirmed!.querySelector(':scope > .muted')!.textContent).toBe(t('swap.youConfirmed'));
    expect(both!.querySelector(':scope > .muted')!.textContent).toBe(
      `${t('swap.youConfirmed')} · ${t('swap.otherConfirmed')}`,
    );
    expect(both!.querySelector('.swap-msg')).toBeNull();
  });

  it('draws the action buttons of each status and role, with their classes and labels', async () => {
    const b = mountBoard();
    b.open('active');
    await lists([
      swap(1, { status: 'pending', role: 'target' }),
      swap(2, { status: 'pending', role: 'requester' }),
      swap(3, { status: 'accepted', iConfirmed: false }),
      swap(4, { status: 'accepted', iConfirmed: true }),
    ]);
    const buttons = (card: Element) =>
      [...card.querySelectorAll('.swap-actions button')].map((x) => [x.className, x.textContent]);
    const [target, requester, open, mine] = b.cards();
    expect(buttons(target!)).toEqual([
      ['btn-ico', ` ${t('swap.accept')}`],
      ['ghost btn-ico', ` ${t('swap.decline')}`],
    ]);
    expect(target!.querySelector('.swap-actions button svg.icon-check')!.getAttribute('width')).toBe('15');
    expect(target!.querySelector('.swap-actions button svg.icon-cross')!.getAttribute('width')).toBe('15');
    expect(buttons(requester!)).toEqual([['ghost', t('swap.cancel')]]);
    expect(buttons(open!)).toEqual([
      ['', t('swap.confirm')],
      ['ghost', t('swap.cancel')],
      ['ghost danger', t('swap.dispute')],
    ]);
    expect(buttons(mine!)).toEqual([
      ['ghost', t('swap.cancel')],
      ['ghost danger', t('swap.dispute')],
    ]);

    b.open('history');
    await lists(
      [],
      [swap(5, { status: 'completed' }), swap(6, { status: 'declined' }), swap(7, { status: 'cancelled' })],
    );
    for (const card of b.cards()) expect(card.querySelector('.swap-actions')!.children).toHaveLength(0);
  });

  it('sends each click’s action and changes nothing until the feed brings new lists', async () => {
    const b = mountBoard();
    b.open('active');
    await lists([swap(41, { status: 'pending', role: 'target' })]);
    const before = b.cards()[0]!.outerHTML;
    fireEvent.click(b.button(t('swap.accept'))!);
    fireEvent.click(b.button(t('swap.accept'))!);
    await settle();
    expect(vi.mocked(actOnSwap).mock.calls).toEqual([
      ['t+k/1', 41, 'accept'],
      ['t+k/1', 41, 'accept'],
    ]);
    expect(b.cards()[0]!.outerHTML).toBe(before);

    vi.mocked(actOnSwap).mockRejectedValueOnce(new Error('a troca já foi aceita'));
    fireEvent.click(b.button(t('swap.decline'))!);
    await settle();
    expect(b.cards()[0]!.outerHTML).toBe(before);
    expect(b.container.textContent).not.toContain('a troca já foi aceita');

    await lists([swap(41, { status: 'accepted', role: 'target' })]);
    expect(b.cards()[0]!.querySelector('.badge')!.className).toBe('badge st-accepted');
  });

  it('discards the browse list with its search when leaving it, and loads it afresh on return', async () => {
    const b = mountBoard();
    await settle();
    fireEvent.input(b.q('input.search')!, { target: { value: 'ana' } });
    expect(listAvailableMembers).toHaveBeenLastCalledWith('t+k/1', 'ana', 'recent');
    b.open('active');
    expect(b.q('input.search')).toBeNull();
    b.open('browse');
    expect(b.q<HTMLInputElement>('input.search')!.value).toBe('');
    expect(listAvailableMembers).toHaveBeenLastCalledWith('t+k/1', '', 'recent');
    expect(listAvailableMembers).toHaveBeenCalledTimes(3);
  });

  it('shows odd lists and entries as far as they go, never a blank board', async () => {
    const b = mountBoard();
    b.open('active');
    await push('"not an object"');
    await push('[1,2]');
    await push('not json');
    await push('null');
    expect(b.q('.swap-main .mv-empty')!.textContent).toBe(t('swap.noActive'));

    await push(
      JSON.stringify({
        active: [
          { role: 'target', status: 'pending', quantity: 1, other: { name: 'No Id' } },
          { id: 9, status: 'archived', role: 'target', other: null },
          { id: 10, status: 42, other: { name: 'X'.repeat(1000) }, message: 'M'.repeat(10000) },
          { id: 10, status: 'accepted', role: 'requester', other: { name: 'Twin' } },
          'junk',
        ],
        history: 'not a list',
      }),
    );
    const [noId, unknown, numeric, twin] = b.cards();
    expect(b.cards()).toHaveLength(4);
    expect(b.tab('active').textContent).toBe(`${t('swap.tab.active')} 4`);
    // Without an id no action can be sent.
    expect(noId!.querySelector('.swap-actions')!.children).toHaveLength(0);
    expect(unknown!.querySelector('.badge')!.className).toBe('badge st-archived');
    expect(unknown!.querySelector('.badge')!.textContent).toBe('swap.status.archived');
    expect(unknown!.querySelector('.swap-actions')!.children).toHaveLength(0);
    expect(numeric!.querySelector('.badge')!.textContent).toBe('swap.status.42');
    expect(numeric!.querySelector('.swap-msg')!.textContent).toHaveLength(10002);
    expect(twin!.querySelectorAll('.swap-actions button')).toHaveLength(3);
    b.open('history');
    expect(b.q('.swap-main .mv-empty')!.textContent).toBe(t('swap.noHistory'));
  });
});
