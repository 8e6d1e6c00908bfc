import { act, cleanup, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reportOffline, sendHeartbeat } from '../api/presence';
import { HEARTBEAT_PERIOD_MS, useHeartbeat, type HeartbeatStatus } from './useHeartbeat';
import { advance } from '../common/testing/pageTest';

vi.mock('../api/presence', () => ({ sendHeartbeat: vi.fn(), reportOffline: vi.fn() }));

interface Pending {
  resolve: () => void;
  reject: (e: Error) => void;
}

let beats: Pending[];
let seen: HeartbeatStatus[];

function Probe({ token }: { token: string }) {
  seen.push(useHeartbeat(token));
  return null;
}
const status = () => seen[seen.length - 1];

beforeEach(() => {
  vi.useFakeTimers();
  beats = [];
  seen = [];
  vi.mocked(sendHeartbeat).mockImplementation(
    () => new Promise<void>((resolve, reject) => beats.push({ resolve, reject })),
  );
  vi.mocked(reportOffline).mockResolvedValue(undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.clearAllMocks();
});

const settle = (f: () => void) => act(async () => f());

describe('presence heartbeat', () => {
  it('beats at once, then every 5 s whatever the answers', async () => {
    render(<Probe token="tok" />);
    expect(sendHeartbeat).toHaveBeenCalledTimes(1);
    expect(sendHeartbeat).toHaveBeenLastCalledWith('tok', { stream: null, viewers: 0 });
    expect(status()).toBe('idle');

    await advance(HEARTBEAT_PERIOD_MS - 1);
    expect(sendHeartbeat).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(sendHeartbeat).toHaveBeenCalledTimes(2);
    // Unanswered beats do not hold the next ones back.
    await advance(2 * HEARTBEAT_PERIOD_MS);
    expect(sendHeartbeat).toHaveBeenCalledTimes(4);
  });

  it('takes its status from the last answer to arrive', async () => {
    render(<Probe token="tok" />);
    await advance(HEARTBEAT_PERIOD_MS);
    expect(beats).toHaveLength(2);

    await settle(() => beats[1].resolve());
    expect(status()).toBe('ok');
    // The older beat answers last, with a failure: it decides.
    await settle(() => beats[0].reject(new Error('HTTP 401')));
    expect(status()).toBe('error');

    await advance(HEARTBEAT_PERIOD_MS);
    await settle(() => beats[2].resolve());
    expect(status()).toBe('ok');
  });

  it('on a silent network turns to error at the second beat and back at the first answer', async () => {
    render(<Probe token="tok" />);
    await advance(HEARTBEAT_PERIOD_MS - 1);
    expect(status()).toBe('idle');
    // The first beat is still unanswered when the second is due.
    await advance(1);
    expect(status()).toBe('error');
    await advance(2 * HEARTBEAT_PERIOD_MS);
    expect(beats).toHaveLength(4);
    expect(status()).toBe('error');
    // A late answer is judged when it comes; then a newer beat goes unanswered again.
    await settle(() => beats[1].resolve());
    expect(status()).toBe('ok');
    await advance(HEARTBEAT_PERIOD_MS);
    expect(status()).toBe('error');
    await settle(() => beats[4].resolve());
    expect(status()).toBe('ok');
    // Answered in time: the next beat leaves the status alone.
    await advance(HEARTBEAT_PERIOD_MS);
    expect(status()).toBe('ok');
  });

  it('sends nothing after stop and ignores late answers', async () => {
    const { unmount } = render(<Probe token="tok" />);
    unmount();
    const before = seen.length;
    await settle(() => beats[0].resolve());
    await advance(4 * HEARTBEAT_PERIOD_MS);
    window.dispatchEvent(new Event('pagehide'));
    expect(sendHeartbeat).toHaveBeenCalledTimes(1);
    expect(reportOffline).not.toHaveBeenCalled();
    expect(seen).toHaveLength(before);
  });

  it('reports offline once when the page unloads', () => {
    render(<Probe token="tok" />);
    window.dispatchEvent(new Event('beforeunload'));
    window.dispatchEvent(new Event('pagehide'));
    expect(reportOffline).toHaveBeenCalledTimes(1);
    expect(reportOffline).toHaveBeenCalledWith('tok');
  });

  it('ignores a failed offline report', async () => {
    vi.mocked(reportOffline).mockRejectedValue(new Error('Failed to fetch'));
    render(<Probe token="tok" />);
    window.dispatchEvent(new Event('pagehide'));
    await advance(0);
    expect(reportOffline).toHaveBeenCalledTimes(1);
  });
});
