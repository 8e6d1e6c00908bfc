import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pacedTilePlayer } from './pacedTilePlayer';
import type { PlayerSettings, StartTilePlayer } from './tilePlayerFacility';

const settings = (): PlayerSettings => ({ quality: '160p', muted: true });

function setUp(burst: number, intervalMs: number) {
  const started: string[] = [];
  const destroyed: string[] = [];
  const qualities: string[] = [];
  const inner: StartTilePlayer = (_video, address) => {
    started.push(address);
    return {
      setQuality: (quality) => void qualities.push(`${address}:${quality}`),
      destroy: () => void destroyed.push(address),
    };
  };
  const start = pacedTilePlayer(inner, { burst, intervalMs });
  const NO_EVENTS = { rebuild: () => undefined, refused: () => undefined, played: () => undefined };
  const ask = (address: string) => start(document.createElement('video'), address, settings, NO_EVENTS);
  return { started, destroyed, qualities, ask };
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
});
