import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createTicker } from './sharedTicker';

describe('shared ticker', () => {
  beforeEach(() => void vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] }));
  afterEach(() => void vi.useRealTimers());

  it('ticks each subscriber once a period, a slice of them per beat, on one timer', () => {
    const ticker = createTicker(1000, 10);
    const ticks = Array.from({ length: 25 }, () => vi.fn());
    const spy = vi.spyOn(globalThis, 'setInterval');
    const stops = ticks.map((tick) => ticker.subscribe(tick));
    expect(spy).toHaveBeenCalledTimes(1);
    let most = 0;
    for (let beat = 0; beat < 30; beat++) {
      const before = ticks.reduce((sum, t) => sum + t.mock.calls.length, 0);
      vi.advanceTimersByTime(100);
      most = Math.max(most, ticks.reduce((sum, t) => sum + t.mock.calls.length, 0) - before);
    }
    expect(ticks.map((t) => t.mock.calls.length)).toEqual(ticks.map(() => 3));
    expect(most).toBe(3); // 25 subscribers over 10 slices
    stops.forEach((stop) => stop());
    expect(ticker.size()).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps ticking the others when one leaves or throws, and a second stop changes nothing', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const ticker = createTicker(1000, 1);
    const kept = vi.fn();
    const stopThrowing = ticker.subscribe(() => {
      throw new Error('broken');
    });
    const stopLeaving = ticker.subscribe(() => undefined);
    ticker.subscribe(kept);
    stopLeaving();
    stopLeaving();
    vi.advanceTimersByTime(2000);
    expect(kept).toHaveBeenCalledTimes(2);
    expect(ticker.size()).toBe(2);
    stopThrowing();
  });
});
