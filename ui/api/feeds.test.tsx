import { act, cleanup, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setClubBaseForTests } from './clubBase';
import type { NetworkSnapshot, SwapLists } from './types';
import { useLiveFeed, type LiveFeed } from './useLiveFeed';
import { useSwapFeed } from './useSwapFeed';

// A stand-in for the browser's EventSource: the tests play the server's part.
class FakeSource {
  static all: FakeSource[] = [];
  onopen: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onmessage: ((e: MessageEvent) => void) | null = null;
  closed = false;
  constructor(public url: string) {
    FakeSource.all.push(this);
  }
  close() {
    this.closed = true;
  }
  open = () => act(() => this.onopen?.());
  fail = () => act(() => this.onerror?.());
  send = (data: string) => act(() => this.onmessage?.(new MessageEvent('message', { data })));
}

let live: LiveFeed[];
let swaps: SwapLists[];
function LiveProbe({ token }: { token: string | null }) {
  live.push(useLiveFeed(token));
  return null;
}
function SwapProbe({ token }: { token: string | null }) {
  swaps.push(useSwapFeed(token));
  return null;
}

const snapshot: NetworkSnapshot = {
  ts: 1,
  source: 'club',
  totalOnline: 5,
  liveCount: 1,
  channels: [{ slug: 'anaplays', displayName: 'Ana', title: 'oi', viewers: 3, embedUrl: 'https://k/embed/anaplays' }],
};

beforeEach(() => {
  FakeSource.all = [];
  live = [];
  swaps = [];
  vi.stubGlobal('EventSource', FakeSource);
  setClubBaseForTests('https://club.test');
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('live feed', () => {
  it('opens nothing without a token', () => {
    render(<LiveProbe token={null} />);
    expect(FakeSource.all).toHaveLength(0);
    expect(live.at(-1)).toEqual({
      snapshot: { ts: 0, source: '', totalOnline: 0, liveCount: 0, channels: [] },
      connected: false,
    });
  });

  it('encodes the token, follows the connection and replaces the snapshot whole', async () => {
    const { unmount } = render(<LiveProbe token="a+b/c=" />);
    const [source] = FakeSource.all;
    expect(source.url).toBe('https://club.test/api/live/stream?token=a%2Bb%2Fc%3D');
    expect(live.at(-1)!.connected).toBe(false);

    await source.open();
    expect(live.at(-1)!.connected).toBe(true);
    await source.send(JSON.stringify(snapshot));
    expect(live.at(-1)!.snapshot).toEqual(snapshot);

    await source.send('not json');
    await source.send('42');
    expect(live.at(-1)!.snapshot).toEqual(snapshot);

    await source.fail();
    expect(live.at(-1)).toEqual({ snapshot, connected: false });
    await source.open();
    expect(live.at(-1)!.connected).toBe(true);

    await source.send(JSON.stringify({ totalOnline: 2, liveCount: 0, channels: [] }));
    expect(live.at(-1)!.snapshot).toEqual({ ts: 0, source: '', totalOnline: 2, liveCount: 0, channels: [] });

    unmount();
    expect(source.closed).toBe(true);
  });

  it('drops channel entries that cannot be tiles', async () => {
    render(<LiveProbe token="t" />);
    await FakeSource.all[0].send(
      JSON.stringify({ ...snapshot, channels: [null, { viewers: 1 }, ...snapshot.channels] }),
    );
    expect(live.at(-1)!.snapshot.channels.map((c) => c.slug)).toEqual(['anaplays']);
  });
});

describe('swap feed', () => {
  it('replaces the lists with each JSON message and closes with its owner', async () => {
    const { unmount } = render(<SwapProbe token="t/1" />);
    const [source] = FakeSource.all;
    expect(source.url).toBe('https://club.test/api/swaps/stream?token=t%2F1');
    expect(swaps.at(-1)).toEqual({ active: [], history: [], disputes: [] });

    const record = {
      id: 9,
      role: 'target',
      status: 'pending',
      quantity: 2,
      other: { name: 'Bia' },
      iConfirmed: false,
      otherConfirmed: false,
    };
    await source.send(JSON.stringify({ active: [record], history: [], disputes: [] }));
    expect(swaps.at(-1)!.active).toEqual([record]);
    await source.send('{broken');
    expect(swaps.at(-1)!.active).toEqual([record]);
    await source.send(JSON.stringify({ active: [], history: [record] }));
    expect(swaps.at(-1)).toEqual({ active: [], history: [record], disputes: [] });

    unmount();
    expect(source.closed).toBe(true);
  });
});
