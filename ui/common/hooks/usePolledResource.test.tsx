import { act, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePolledResource } from './usePolledResource';

let readNow: () => void = () => {};

function Poller({ period, read, seen }: { period: number | null; read: () => Promise<number>; seen: unknown[] }) {
  readNow = usePolledResource(
    read,
    period,
    (v) => seen.push(v),
    (e) => seen.push(`failed: ${String(e)}`),
  );
  return null;
}

describe('usePolledResource', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('reads when the view comes and then at the period, a new period with no extra read', async () => {
    const times: number[] = [];
    const seen: unknown[] = [];
    const read = () => {
      times.push(Date.now());
      return Promise.resolve(times.length);
    };
    const start = Date.now();
    const view = render(<Poller period={5000} read={read} seen={seen} />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10000);
    });
    view.rerender(<Poller period={1500} read={read} seen={seen} />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    view.rerender(<Poller period={null} read={read} seen={seen} />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10000);
    });
    expect(times.map((t) => t - start)).toEqual([0, 5000, 10000, 11500, 13000]);
    expect(seen).toEqual([1, 2, 3, 4, 5]);
  });

  it('drops answers and failures that come after the view went', async () => {
    const seen: unknown[] = [];
    let answer: (v: number) => void = () => {};
    let refuse: (e: unknown) => void = () => {};
    const read = vi
      .fn<() => Promise<number>>()
      .mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
      .mockImplementationOnce(() => new Promise((_, reject) => (refuse = reject)));
    const view = render(<Poller period={5000} read={read} seen={seen} />);
    act(() => readNow());
    view.unmount();
    answer(7);
    refuse('offline');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(20000);
    });
    expect(read).toHaveBeenCalledTimes(2);
    expect(seen).toEqual([]);
  });

  it('reports failures while the view is there, and reads again on demand', async () => {
    const seen: unknown[] = [];
    const read = vi.fn<() => Promise<number>>().mockRejectedValueOnce('offline').mockResolvedValue(9);
    render(<Poller period={null} read={read} seen={seen} />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    act(() => readNow());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(seen).toEqual(['failed: offline', 9]);
  });
});
