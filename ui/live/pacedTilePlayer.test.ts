import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pacedTilePlayer } from './pacedTilePlayer';
import type { PlayerEvents, PlayerSettings, StartTilePlayer } from './tilePlayerFacility';

const settings = (): PlayerSettings => ({ quality: '160p', muted: true });

function setUp(burst: number, intervalMs: number, maxStarting = 1000, startingMs = 8000) {
  const started: string[] = [];
  const told = new Map<string, PlayerEvents>();
  const destroyed: string[] = [];
  const qualities: string[] = [];
  const inner: StartTilePlayer = (_video, address, _settings, events) => {
    started.push(address);
    told.set(address, events);
    return {
      setQuality: (quality) => void qualities.push(`${address}:${quality}`),
      destroy: () => void destroyed.push(address),
    };
  };
  const start = pacedTilePlayer(inner, { burst, intervalMs, maxStarting, startingMs });
  const NO_EVENTS = { rebuild: () => undefined, refused: () => undefined, played: () => undefined };
  const ask = (address: string) => start(document.createElement('video'), address, settings, NO_EVENTS);
  return { started, destroyed, qualities, ask, told: (address: string) => told.get(address)! };
}

const names = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `t${from + i}`);

describe('paced tile players', () => {
  beforeEach(() => void vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] }));
  afterEach(() => void vi.useRealTimers());

  it('starts a burst at once, each in its own task, then one per interval, in the order asked', () => {
    const p = setUp(3, 100);
    for (const name of names(8)) p.ask(name);
    expect(p.started).toEqual([]); // never inside the caller's task
    vi.advanceTimersByTime(0);
    expect(p.started).toEqual(names(1)); // one task, one start
    vi.advanceTimersByTime(20);
    expect(p.started).toEqual(names(3));
    vi.advanceTimersByTime(79);
    expect(p.started).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(p.started).toEqual(names(4));
    vi.advanceTimersByTime(400);
    expect(p.started).toEqual(names(8));
  });

  it('holds the rate over a long run: 200 players in about 20 s at ten a second', () => {
    const p = setUp(12, 100);
    for (const name of names(200)) p.ask(name);
    const startedBy = (ms: number) => {
      vi.advanceTimersByTime(ms);
      return p.started.length;
    };
    expect(startedBy(20)).toBe(12);
    expect(startedBy(980)).toBe(22);
    expect(startedBy(9000)).toBe(112);
    expect(startedBy(8800)).toBe(200);
    expect(new Set(p.started).size).toBe(200);
  });

  it('gives a quiet spell its burst back', () => {
    const p = setUp(2, 100);
    for (const name of names(4)) p.ask(name);
    vi.advanceTimersByTime(200);
    expect(p.started).toHaveLength(4);
    vi.advanceTimersByTime(5000);
    for (const name of names(3, 4)) p.ask(name);
    vi.advanceTimersByTime(20);
    expect(p.started).toEqual(names(6));
  });

  it('starts nothing for a tile gone before its turn, and lets the next one take the turn', () => {
    const p = setUp(1, 100);
    const [first, second, third] = names(3).map(p.ask);
    second!.destroy();
    vi.advanceTimersByTime(20);
    expect(p.started).toEqual(['t0']);
    vi.advanceTimersByTime(80);
    expect(p.started).toEqual(['t0', 't2']);
    vi.advanceTimersByTime(1000);
    expect(p.started).toEqual(['t0', 't2']);
    first!.destroy();
    third!.destroy();
    expect(p.destroyed).toEqual([]); // never inside the caller's task
    vi.advanceTimersByTime(0);
    expect(p.destroyed).toEqual(['t0', 't2']);
  });

  it('passes quality changes to a started player only', () => {
    const p = setUp(1, 100);
    const a = p.ask('a');
    const b = p.ask('b');
    vi.advanceTimersByTime(0);
    a.setQuality('360p');
    b.setQuality('360p');
    expect(p.qualities).toEqual(['a:360p']);
  });

  it('keeps at most so many players starting: a slot comes back as one plays, gives up or has its time', () => {
    const p = setUp(100, 10, 2, 5000);
    const tiles = names(6).map(p.ask);
    vi.advanceTimersByTime(1000);
    expect(p.started).toEqual(names(2));
    // Playing, a refusal and a rebuild each give the slot back, and are passed on.
    p.told('t0').played();
    vi.advanceTimersByTime(20);
    expect(p.started).toEqual(names(3));
    p.told('t1').refused('HTTP 403');
    p.told('t2').rebuild('stalled');
    p.told('t2').played(); // a slot is given back once
    vi.advanceTimersByTime(20);
    expect(p.started).toEqual(names(5));
    // A player that neither plays nor fails holds its slot only for its time.
    vi.advanceTimersByTime(4900);
    expect(p.started).toEqual(names(5));
    vi.advanceTimersByTime(200);
    expect(p.started).toEqual(names(6));
    // A tile gone while its player starts gives the slot back at once.
    const next = p.ask('t6');
    tiles[5]!.destroy();
    vi.advanceTimersByTime(20);
    expect(p.started).toContain('t6');
    next.destroy();
  });

  it('brings 200 players up as fast as they play, however slow the engine', () => {
    const p = setUp(12, 100, 24, 8000);
    for (const name of names(200)) p.ask(name);
    // Each player plays 3 s after its start: never more than 24 at once are on their way.
    const playsAt = new Map<string, number>();
    let now = 0;
    let most = 0;
    while (now < 60000 && playsAt.size < 200) {
      vi.advanceTimersByTime(100);
      now += 100;
      for (const name of p.started) if (!playsAt.has(name)) playsAt.set(name, now + 3000);
      for (const [name, at] of playsAt) if (at === now) p.told(name).played();
      most = Math.max(most, [...playsAt.values()].filter((at) => at > now).length);
    }
    expect(new Set(p.started).size).toBe(200);
    expect(most).toBeLessThanOrEqual(24);
  });
});
