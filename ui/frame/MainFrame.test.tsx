import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useEffect } from 'preact/hooks';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFeedTestServer, type FeedTestServer } from '../api/feedTestServer';
import { getKickStatus } from '../api/kick';
import { CLUB_URL } from '../config';
import type { HeartbeatStatus } from '../api/presence';
import { I18nProvider } from '../i18n';
import { MainFrame } from './MainFrame';
import { advance } from '../common/testing/pageTest';

vi.mock('../api/kick', () => ({ getKickStatus: vi.fn() }));
vi.mock('../api/swaps', () => ({
  getSwapProfile: () => new Promise(() => {}),
  listAvailableMembers: () => new Promise(() => {}),
}));
const grid = vi.hoisted(() => ({ mounts: 0, unmounts: 0, last: null as unknown }));
vi.mock('../live/MultiViewGrid', () => ({
  MultiViewGrid: (props: unknown) => {
    grid.last = props;
    useEffect(() => {
      grid.mounts += 1;
      return () => void (grid.unmounts += 1);
    }, []);
    return <div class="mv" />;
  },
}));

let feeds: FeedTestServer;

const user = { name: 'Ana Souza', email: 'ana@example.test', plan: 'free' };

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.setItem('lm_lang', 'en');
  grid.mounts = grid.unmounts = 0;
  feeds = installFeedTestServer();
  vi.mocked(getKickStatus).mockReturnValue(new Promise(() => {}));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.clearAllMocks();
  localStorage.clear();
});

function mount(onSignOut = () => {}, status: HeartbeatStatus = 'idle') {
  return render(
    <I18nProvider>
      <MainFrame token="tok" user={user} status={status} onSignOut={onSignOut} />
    </I18nProvider>,
  );
}
const pane = (name: string) => document.querySelector(`main[data-pane=${name}]`) as HTMLElement | null;

describe('main frame', () => {
  it.each([
    ['idle', ' connecting…', '#8b90a3'],
    ['ok', ' online', '#6ee7b7'],
    ['error', ' offline', '#f87171'],
  ] as const)('shows the presence status %s as %j', (status, text, colour) => {
    mount(undefined, status);
    const shown = document.querySelector('.hdr-status') as HTMLElement;
    expect(shown.textContent).toBe(text);
    expect((shown.querySelector('.status-dot') as HTMLElement).style.background).toBe(colour);
  });

  it('gives the current tab the focus when it opens, unless something holds it', () => {
    mount();
    expect(document.activeElement).toBe(document.querySelector('.nav button[data-tab=lives]'));
    cleanup();

    const field = document.body.appendChild(document.createElement('input'));
    field.focus();
    mount();
    expect(document.activeElement).toBe(field);
    field.remove();
  });

  it('keeps the lives and Tradeloop panes, and creates the profile pane only while chosen', async () => {
    mount();
    expect(pane('lives')!.hidden).toBe(false);
    expect(pane('swap')!.hidden).toBe(true);
    expect(pane('profile')).toBeNull();
    expect(grid.last).toEqual({ channels: [], totalOnline: 0, connected: false });

    fireEvent.click(screen.getByText('Tradeloop'));
    expect(pane('lives')!.hidden).toBe(true);
    expect(pane('swap')!.hidden).toBe(false);
    fireEvent.click(screen.getByText('Profile'));
    expect(pane('profile')).toBeTruthy();
    expect(document.querySelector('.nav button.on')!.textContent).toBe(' Profile');
    fireEvent.click(screen.getByText('Lives'));
    expect(pane('profile')).toBeNull();
    expect(pane('lives')!.hidden).toBe(false);
    expect(grid).toMatchObject({ mounts: 1, unmounts: 0 });
  });

  it('keeps the Tradeloop board and its chosen tab while other tabs are shown', () => {
    mount();
    const boardTab = (name: string) => pane('swap')!.querySelector(`.tabs button[data-tab=${name}]`) as HTMLElement;
    expect(boardTab('browse').classList.contains('on')).toBe(true);
    fireEvent.click(screen.getByText('Tradeloop'));
    fireEvent.click(boardTab('history'));
    fireEvent.click(screen.getByText('Profile'));
    fireEvent.click(screen.getByText('Lives'));
    fireEvent.click(screen.getByText('Tradeloop'));
    expect(boardTab('history').classList.contains('on')).toBe(true);
  });

  it('signs out at once, and going away stops polling and closes the feed', async () => {
    const onSignOut = vi.fn();
    const { unmount } = mount(onSignOut);
    expect(feeds.requests.map((s) => s.url).sort()).toEqual([
      `${CLUB_URL}/api/live/stream?token=tok`,
      `${CLUB_URL}/api/swaps/stream?token=tok`,
    ]);
    fireEvent.click(screen.getByText('log out'));
    expect(onSignOut).toHaveBeenCalledTimes(1);

    // The profile chip and the Kick card each ask once at start; nobody asks after the frame goes.
    const asked = vi.mocked(getKickStatus).mock.calls.length;
    expect(asked).toBeGreaterThan(0);
    unmount();
    expect(feeds.requests.every((s) => s.closed)).toBe(true);
    await advance(30000);
    expect(getKickStatus).toHaveBeenCalledTimes(asked);
  });
});
