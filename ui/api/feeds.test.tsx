import { act, cleanup, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setClubBaseForTests } from './clubBase';
import { FEED_MAX_EVENT_CHARS } from './feedConnection';
import { MAX_CHANNELS, MAX_SWAPS_PER_LIST } from './feedRecords';
import { installFeedTestServer, turns, type FeedTestServer } from './feedTestServer';
import type { NetworkSnapshot, SwapLists } from './types';
import { useLiveFeed, type LiveFeed } from './useLiveFeed';
import { useSwapFeed } from './useSwapFeed';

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
const LIVE = '/api/live/stream';
const figures = (n: number) => JSON.stringify({ totalOnline: n, liveCount: 0, channels: [] });

let server: FeedTestServer;
const last = () => live.at(-1)!;
const feeds = () => server.to(LIVE);
const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
    await turns();
  });

beforeEach(() => {
  live = [];
  swaps = [];
  server = installFeedTestServer();
  setClubBaseForTests('https://club.test');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('live feed', () => {
  it('opens nothing without a token', () => {
    render(<LiveProbe token={null} />);
    expect(server.requests).toHaveLength(0);
    expect(last()).toEqual({
      snapshot: { ts: 0, source: '', totalOnline: 0, liveCount: 0, channels: [] },
      connected: false,
    });
  });

  it('encodes the token, follows the connection and replaces the snapshot whole', async () => {
    const { unmount } = render(<LiveProbe token="a+b/c=" />);
    const [feed] = server.requests;
    expect(feed.url).toBe('https://club.test/api/live/stream?token=a%2Bb%2Fc%3D');
    expect(vi.mocked(fetch).mock.calls[0][1]).toMatchObject({
      credentials: 'omit',
      headers: { Accept: 'text/event-stream' },
    });
    expect(last().connected).toBe(false);

    await feed.open();
    expect(last().connected).toBe(true);
    await feed.send(JSON.stringify(snapshot));
    expect(last().snapshot).toEqual(snapshot);

    await feed.send('not json');
    await feed.send('42');
    expect(last().snapshot).toEqual(snapshot);

    await feed.send(figures(2));
    expect(last().snapshot).toEqual({ ts: 0, source: '', totalOnline: 2, liveCount: 0, channels: [] });

    unmount();
    expect(feed.closed).toBe(true);
  });

  it('drops channel entries that cannot be tiles', async () => {
    render(<LiveProbe token="t" />);
    await feeds()[0].open();
    await feeds()[0].send(JSON.stringify({ ...snapshot, channels: [null, { viewers: 1 }, ...snapshot.channels] }));
    expect(last().snapshot.channels.map((c) => c.slug)).toEqual(['anaplays']);
  });

  it('reads events cut anywhere, in any line ending, comments and other event types skipped', async () => {
    render(<LiveProbe token="t" />);
    const feed = feeds()[0];
    await feed.open();
    const text = `: hello\r\nretry: 2000\r\nevent: other\ndata: ${figures(9)}\n\ndata: {"totalOnline":\rdata: 3}\r\r`;
    for (let i = 0; i < text.length; i += 7) await feed.write(text.slice(i, i + 7));
    // "\n" joins the two data lines, which JSON reads as white space.
    expect(last().snapshot.totalOnline).toBe(3);
    expect(live.some((f) => f.snapshot.totalOnline === 9)).toBe(false);
  });
});

describe('live feed reconnection', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('a feed silent for 30 s shows connecting and reopens; keep-alive comments keep it open', async () => {
    render(<LiveProbe token="t" />);
    await feeds()[0].open();
    await feeds()[0].send(JSON.stringify(snapshot));
    expect(last().connected).toBe(true);

    for (let i = 0; i < 4; i += 1) {
      await advance(15000);
      await feeds()[0].write(': keep-alive\n\n');
    }
    expect(feeds()).toHaveLength(1);
    expect(last().connected).toBe(true);

    await advance(29999);
    expect(last().connected).toBe(true);
    await advance(1);
    expect(feeds()[0].closed).toBe(true);
    expect(last()).toEqual({ snapshot, connected: false });
    await advance(1000);
    expect(feeds()).toHaveLength(2);
    // A connection that is never answered is given up after the same silence.
    await advance(30000);
    expect(feeds()[1].closed).toBe(true);
    await advance(2000);
    expect(feeds()).toHaveLength(3);
    await feeds()[2].open();
    expect(last().connected).toBe(true);
  });

  it('a feed refused with 503 reopens 1 s later, doubling to 30 s, and a message resets the back-off', async () => {
    render(<LiveProbe token="t" />);
    const gaps: number[] = [];
    for (let n = 0; n < 8; n += 1) {
      await feeds()[n].refuse(503);
      expect(last().connected).toBe(false);
      let waited = 0;
      while (feeds().length === n + 1) {
        await advance(500);
        waited += 500;
      }
      gaps.push(waited / 1000);
    }
    expect(gaps).toEqual([1, 2, 4, 8, 16, 30, 30, 30]);

    // Answered, and a message arrives: the next drop waits 1 s again.
    const feed = feeds()[8];
    await feed.open();
    await feed.send(JSON.stringify(snapshot));
    await feed.end();
    expect(last()).toEqual({ snapshot, connected: false });
    await advance(1000);
    expect(feeds()).toHaveLength(10);
    // An answer that ends without a message leaves the back-off where it was.
    await feeds()[9].open();
    await feeds()[9].end();
    await advance(1999);
    expect(feeds()).toHaveLength(10);
    await advance(1);
    expect(feeds()).toHaveLength(11);
  });

  it.each([401, 403])('a feed whose token is refused (%i) is not reopened', async (status) => {
    render(<LiveProbe token="t" />);
    await feeds()[0].refuse(status);
    expect(last().connected).toBe(false);
    await advance(120_000);
    expect(feeds()).toHaveLength(1);
  });

  it('a stream sets its own reconnection time, held between 1 s and 30 s', async () => {
    render(<LiveProbe token="t" />);
    for (const [retry, wait] of [
      ['5000', 5000],
      ['0', 1000],
      ['999999999999', 30000],
    ] as const) {
      const feed = feeds().at(-1)!;
      await feed.open();
      await feed.write(`retry: ${retry}\n\n`);
      await feed.send(figures(1));
      await feed.end();
      const count = feeds().length;
      await advance(wait - 1);
      expect(feeds()).toHaveLength(count);
      await advance(1);
      expect(feeds()).toHaveLength(count + 1);
    }
  });

  it('renders at most four snapshots a second, the last one winning', async () => {
    server = installFeedTestServer({ pace: 250 });
    render(<LiveProbe token="t" />);
    const feed = feeds()[0];
    await feed.open();
    // Twenty messages a second for two seconds.
    for (let n = 1; n <= 40; n += 1) {
      await feed.send(figures(n));
      await advance(50);
    }
    await advance(250);
    const shown = [...new Set(live.map((f) => f.snapshot.totalOnline))].filter((n) => n > 0);
    expect(shown[0]).toBe(1);
    expect(shown.at(-1)).toBe(40);
    expect(shown.length).toBeLessThanOrEqual(9);
    expect(shown.length).toBeGreaterThanOrEqual(7);
  });
});

describe('feed bounds', () => {
  it('drops an event over the size bound, and one that never ends, keeping the last snapshot', async () => {
    render(<LiveProbe token="t" />);
    const feed = feeds()[0];
    await feed.open();
    await feed.send(JSON.stringify(snapshot));
    const piece = 'x'.repeat(256 * 1024);

    // One line over the bound, then a second event that is fine.
    await feed.write('data: "');
    for (let sent = 0; sent <= FEED_MAX_EVENT_CHARS; sent += piece.length) await feed.write(piece);
    await feed.write('"\n\n');
    expect(last().snapshot).toEqual(snapshot);
    await feed.send(figures(7));
    expect(last().snapshot.totalOnline).toBe(7);

    // Many lines of one event that adds up past the bound.
    for (let sent = 0; sent <= FEED_MAX_EVENT_CHARS; sent += piece.length) await feed.write(`data: ${piece}\n`);
    await feed.write('\n');
    expect(last().snapshot.totalOnline).toBe(7);

    // An event that never ends: the reader keeps going, the last snapshot stays and nothing
    // is lost but the event.
    await feed.write('data: ');
    for (let i = 0; i < 40; i += 1) await feed.write(piece);
    expect(last().snapshot.totalOnline).toBe(7);
    expect(last().connected).toBe(true);
  });

  it('drops messages with more records than the bounds', async () => {
    render(
      <>
        <LiveProbe token="t" />
        <SwapProbe token="t" />
      </>,
    );
    const [liveFeed] = feeds();
    const [swapFeed] = server.to('/api/swaps/stream');
    await liveFeed.open();
    await swapFeed.open();
    await liveFeed.send(JSON.stringify(snapshot));
    const channels = (n: number) => Array.from({ length: n }, (_, i) => ({ slug: `c${i}`, viewers: 0 }));
    await liveFeed.send(JSON.stringify({ ...snapshot, channels: channels(MAX_CHANNELS + 1) }));
    expect(last().snapshot).toEqual(snapshot);
    await liveFeed.send(JSON.stringify({ ...snapshot, channels: channels(MAX_CHANNELS) }));
    expect(last().snapshot.channels).toHaveLength(MAX_CHANNELS);

    const record = { id: 1, role: 'target', status: 'pending', quantity: 1, other: { name: 'Bia' } };
    await swapFeed.send(JSON.stringify({ active: [record], history: [], disputes: [] }));
    const many = Array.from({ length: MAX_SWAPS_PER_LIST + 1 }, (_, i) => ({ ...record, id: i }));
    await swapFeed.send(JSON.stringify({ active: [], history: many, disputes: [] }));
    expect(swaps.at(-1)!.active).toEqual([record]);
  });
});

describe('swap feed', () => {
  it('replaces the lists with each JSON message and closes with its owner', async () => {
    const { unmount } = render(<SwapProbe token="t/1" />);
    const [feed] = server.requests;
    expect(feed.url).toBe('https://club.test/api/swaps/stream?token=t%2F1');
    expect(swaps.at(-1)).toEqual({ active: [], history: [], disputes: [] });
    await feed.open();

    const record = {
      id: 9,
      role: 'target',
      status: 'pending',
      quantity: 2,
      other: { name: 'Bia' },
      iConfirmed: false,
      otherConfirmed: false,
    };
    await feed.send(JSON.stringify({ active: [record], history: [], disputes: [] }));
    expect(swaps.at(-1)!.active).toEqual([record]);
    await feed.send('{broken');
    expect(swaps.at(-1)!.active).toEqual([record]);
    await feed.send(JSON.stringify({ active: [], history: [record] }));
    expect(swaps.at(-1)).toEqual({ active: [], history: [record], disputes: [] });

    unmount();
    expect(feed.closed).toBe(true);
  });
});
