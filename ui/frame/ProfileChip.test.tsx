import { cleanup, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getKickStatus } from '../api/kick';
import type { KickStatus } from '../api/types';
import { initials } from '../common/initials';
import { PROFILE_CHIP_POLL_MS, ProfileChip } from './ProfileChip';
import { advance } from '../common/testing/pageTest';

vi.mock('../api/kick', () => ({ getKickStatus: vi.fn() }));

describe('initials', () => {
  it.each([
    ['Ana Souza', 'AS'],
    ['ana maria souza', 'AM'],
    ['  joão   \t pedro ', 'JP'],
    ['Zé', 'Z'],
    ['', ''],
    ['élodie ñandú', 'ÉÑ'],
    ['😀 smile', '😀S'],
  ])('%j gives %j', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

describe('profile chip', () => {
  const user = { name: 'Ana Souza', email: 'ana@example.test', plan: 'free' };
  const linked: KickStatus = {
    connected: true,
    oauthConfigured: true,
    account: { slug: 'anaplays', avatar: 'https://localhost:47802/avatars/anaplays.svg' },
  };

  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.clearAllMocks();
  });

  it('polls every 10 s, shows the linked account and keeps it through failures', async () => {
    vi.mocked(getKickStatus).mockResolvedValueOnce({ connected: false, oauthConfigured: true });
    const { container } = render(<ProfileChip token="tok" user={user} />);
    expect(getKickStatus).toHaveBeenCalledTimes(1);
    expect(getKickStatus).toHaveBeenCalledWith('tok');
    await advance(0);
    expect(container.querySelector('.avatar-fallback')?.textContent).toBe('AS');
    expect(container.querySelector('.profile-meta .muted')?.textContent).toBe('free');

    vi.mocked(getKickStatus).mockResolvedValueOnce(linked);
    await advance(PROFILE_CHIP_POLL_MS - 1);
    expect(getKickStatus).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(getKickStatus).toHaveBeenCalledTimes(2);
    const img = container.querySelector('img.avatar-img') as HTMLImageElement;
    expect(img.getAttribute('src')).toBe(linked.account!.avatar);
    expect(img.alt).toBe('Ana Souza');
    expect(img.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(container.querySelector('.profile-meta .muted')?.textContent).toBe('@anaplays');

    vi.mocked(getKickStatus).mockRejectedValueOnce(new Error('falha ao consultar Kick'));
    await advance(PROFILE_CHIP_POLL_MS);
    expect(getKickStatus).toHaveBeenCalledTimes(3);
    expect(container.querySelector('.profile-meta .muted')?.textContent).toBe('@anaplays');
  });

  it.each([
    [
      'an http picture',
      { connected: true, account: { slug: 'anaplays', avatar: 'http://evil.test/a.png' } },
      'AS',
      '@anaplays',
    ],
    [
      'a script address',
      { connected: true, account: { slug: 'anaplays', avatar: 'javascript:alert(1)' } },
      'AS',
      '@anaplays',
    ],
    ['a slug that is not a string', { connected: true, account: { slug: 42, avatar: null } }, 'AS', 'free'],
    ['a status that is not a record', 'linked', 'AS', 'free'],
  ])('shows initials and the plan for %s', async (_case, status, fallback, meta) => {
    vi.mocked(getKickStatus).mockResolvedValue(status as unknown as KickStatus);
    const { container } = render(<ProfileChip token="tok" user={user} />);
    await advance(0);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.avatar-fallback')?.textContent).toBe(fallback);
    expect(container.querySelector('.profile-meta .muted')?.textContent).toBe(meta);
  });

  it('stops polling when it goes', async () => {
    vi.mocked(getKickStatus).mockResolvedValue(linked);
    const { unmount } = render(<ProfileChip token="tok" user={user} />);
    unmount();
    await advance(3 * PROFILE_CHIP_POLL_MS);
    expect(getKickStatus).toHaveBeenCalledTimes(1);
  });
});
