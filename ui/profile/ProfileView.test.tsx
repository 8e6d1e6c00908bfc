import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getKickStatus } from '../api/kick';
import { changePassword, getStats } from '../api/me';
import type { KickStatus, StatsRecord } from '../api/types';
import { I18nProvider } from '../i18n';
import { PROFILE_POLL_MS, ProfileView } from './ProfileView';
import { advance } from '../common/testing/pageTest';

vi.mock('../api/kick', () => ({ getKickStatus: vi.fn() }));
vi.mock('../api/me', () => ({ getStats: vi.fn(), changePassword: vi.fn() }));

const user = { name: 'Ana  Souza', email: 'ana@example.test', plan: 'free' };
const unlinked: KickStatus = { connected: false, oauthConfigured: true, account: null };

function mount() {
  return render(
    <I18nProvider>
      <ProfileView token="tok" user={user} />
    </I18nProvider>,
  );
}

const view = () => document.querySelector('.profile-view') as HTMLElement;
const figures = () => [...view().querySelectorAll('.stat-big .stat-num')].map((n) => n.textContent);
const heroLine = () => view().querySelector('.profile-hero .title .muted')?.textContent;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.setItem('lm_lang', 'en');
  vi.mocked(getKickStatus).mockResolvedValue(unlinked);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.clearAllMocks();
  localStorage.clear();
});

describe('profile view', () => {
  it('shows the loading card until the first statistics, then four cards in order', async () => {
    let answer!: (r: StatsRecord) => void;
    vi.mocked(getStats).mockReturnValueOnce(new Promise((ok) => (answer = ok)));
    mount();
    expect(getStats).toHaveBeenCalledWith('tok');
    expect(getKickStatus).toHaveBeenCalledWith('tok');
    expect(view().querySelector('.card.feature-card .loading-center')?.textContent).toContain('Loading…');
    expect(view().querySelector('.stat-cards')).toBeNull();

    await act(async () => answer({ onlineHours: 0, livesWatched: 3, swapsCompleted: null }));
    expect(view().querySelector('.loading-center')).toBeNull();
    expect(figures()).toEqual(['0h', '0h', '3', '0']);
    const cards = [...view().querySelectorAll('.stat-cards > .card.feature-card.stat-big')];
    expect(cards.map((c) => c.querySelector('.stat-ico')?.className)).toEqual([
      'stat-ico on',
      'stat-ico live',
      'stat-ico indigo',
      'stat-ico on',
    ]);
    expect(cards.map((c) => c.querySelector('svg')?.getAttribute('class'))).toEqual([
      'icon icon-clock',
      'icon icon-broadcast',
      'icon icon-eye',
      'icon icon-swap',
    ]);
    expect(cards.map((c) => c.querySelector('.stat-lbl')?.textContent)).toEqual([
      'Hours with app open',
      'Hours streamed',
      'Streams watched',
      'Completed swaps',
    ]);
  });

  // Numbers as received; anything that is not a number counts as 0.
  it.each([
    [
      { onlineHours: 12.5, streamedHours: 0.1, livesWatched: 1234567, swapsCompleted: 2 },
      ['12.5h', '0.1h', '1234567', '2'],
    ],
    [{ onlineHours: -3, streamedHours: 1e21, livesWatched: 0, swapsCompleted: -0.5 }, ['-3h', '1e+21h', '0', '-0.5']],
    [{ onlineHours: '12', streamedHours: '<b>x</b>', livesWatched: true, swapsCompleted: {} }, ['0h', '0h', '0', '0']],
    ['not an object', ['0h', '0h', '0', '0']],
    [null, ['0h', '0h', '0', '0']],
    [
      [1, 2, 3, 4],
      ['0h', '0h', '0', '0'],
    ],
  ])('statistics %j read as %j', async (record, shown) => {
    vi.mocked(getStats).mockResolvedValue(record as unknown as StatsRecord);
    mount();
    await advance(0);
    expect(figures()).toEqual(shown);
  });

  it('polls both every 15 s, keeps what it showed on failure, and stops when it goes', async () => {
    vi.mocked(getStats).mockResolvedValueOnce({ onlineHours: 1 });
    const { unmount } = mount();
    await advance(0);
    expect(heroLine()).toBe('ana@example.test · free');
    expect(view().querySelector('.profile-hero .avatar-fallback.big')?.textContent).toBe('AS');

    vi.mocked(getStats).mockRejectedValueOnce(new Error('HTTP 500'));
    vi.mocked(getKickStatus).mockRejectedValueOnce(new Error('falha ao consultar Kick'));
    await advance(PROFILE_POLL_MS - 1);
    expect(getStats).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(getStats).toHaveBeenCalledTimes(2);
    expect(getKickStatus).toHaveBeenCalledTimes(2);
    expect(figures()[0]).toBe('1h');

    const avatar = 'https://localhost:47802/avatars/anaplays.svg';
    vi.mocked(getStats).mockResolvedValueOnce({ onlineHours: 2 });
    vi.mocked(getKickStatus).mockResolvedValueOnce({
      connected: true,
      oauthConfigured: true,
      account: { slug: 'anaplays', avatar },
    });
    await advance(PROFILE_POLL_MS);
    expect(figures()[0]).toBe('2h');
    expect(heroLine()).toBe('@anaplays · free');
    const img = view().querySelector('.profile-hero img.avatar-img.big') as HTMLImageElement;
    expect(img.getAttribute('src')).toBe(avatar);
    expect(img.alt).toBe('');
    expect(img.getAttribute('referrerpolicy')).toBe('no-referrer');

    unmount();
    await advance(4 * PROFILE_POLL_MS);
    expect(getStats).toHaveBeenCalledTimes(3);
    expect(getKickStatus).toHaveBeenCalledTimes(3);
  });

  it("leaving and coming back starts afresh; the old view's late answers are ignored", async () => {
    let stats!: (r: StatsRecord) => void;
    let kick!: (s: KickStatus) => void;
    vi.mocked(getStats).mockReturnValueOnce(new Promise((ok) => (stats = ok)));
    vi.mocked(getKickStatus).mockReturnValueOnce(new Promise((ok) => (kick = ok)));
    vi.mocked(getStats).mockReturnValue(new Promise(() => {}));
    mount().unmount();
    mount();
    await act(async () => {
      stats({ onlineHours: 1 });
      kick({ connected: true, oauthConfigured: true, account: { slug: 'anaplays' } });
    });
    expect(view().querySelector('.loading-center')).not.toBeNull();
    expect(heroLine()).toBe('ana@example.test · free');
    expect(getStats).toHaveBeenCalledTimes(2);
  });

  it.each([
    [{ connected: true, oauthConfigured: true, account: { slug: '', avatar: '' } }, 'ana@example.test · free', 'AS'],
    [{ connected: true, account: { slug: 5, avatar: 'http://x.test/a.png' } }, 'ana@example.test · free', 'AS'],
    ['nonsense', 'ana@example.test · free', 'AS'],
  ])('a Kick status %j shows %j and the initials', async (status, line, initials) => {
    vi.mocked(getStats).mockResolvedValue({});
    vi.mocked(getKickStatus).mockResolvedValue(status as unknown as KickStatus);
    mount();
    await advance(0);
    expect(heroLine()).toBe(line);
    expect(view().querySelector('.profile-hero .avatar-fallback')?.textContent).toBe(initials);
  });
});

describe('password form', () => {
  const input = (id: string) => view().querySelector(`#pw-${id}`) as HTMLInputElement;
  const save = () => view().querySelector('.pw-card button') as HTMLButtonElement;
  const hint = () => view().querySelector('.pw-hint') as HTMLElement | null;
  const result = () => view().querySelector('.pw-result') as HTMLElement | null;
  const type = (id: string, value: string) => fireEvent.input(input(id), { target: { value } });
  const fill = (current: string, next: string, confirmation: string) => {
    type('current', current);
    type('next', next);
    type('confirmation', confirmation);
  };

  beforeEach(() => {
    vi.mocked(getStats).mockResolvedValue({});
  });

  it('has three required password fields with their hints and a save button', () => {
    mount();
    expect(view().querySelector('.pw-card h2')?.textContent).toBe('Change password');
    expect(
      [...view().querySelectorAll('.pw-row input')].map((i) => [
        i.getAttribute('type'),
        i.hasAttribute('required'),
        i.getAttribute('autocomplete'),
      ]),
    ).toEqual([
      ['password', true, 'current-password'],
      ['password', true, 'new-password'],
      ['password', true, 'new-password'],
    ]);
    expect([...view().querySelectorAll('.pw-row label')].map((l) => l.textContent)).toEqual([
      'Current password',
      'New password',
      'Confirm new password',
    ]);
    expect(save().textContent).toBe('Save');
    expect(save().disabled).toBe(true);
    expect(hint()).toBeNull();
  });

  it.each([
    ['', 'abcde', 'abcde', 'Password must be at least 6 characters.', 'var(--danger)', true],
    ['old', '', 'x', 'Password must be at least 6 characters.', 'var(--danger)', true],
    ['old', 'abcdef', '', null, null, true],
    ['old', 'abcdef', 'abcdeX', 'Passwords do not match.', 'var(--danger)', true],
    ['', 'abcdef', 'abcdef', '✓ Passwords match.', 'var(--accent)', true],
    ['old', 'abcdef', 'abcdef', '✓ Passwords match.', 'var(--accent)', false],
    ['old', '😀😀ab', '😀😀ab', '✓ Passwords match.', 'var(--accent)', false],
    ['old', '😀ab', '😀ab', 'Password must be at least 6 characters.', 'var(--danger)', true],
  ])(
    'current %j, new %j, confirmation %j: hint %j in %s, save disabled %j',
    (current, next, confirmation, text, colour, disabled) => {
      mount();
      fill(current, next, confirmation);
      expect(hint()?.textContent ?? null).toBe(text);
      expect(hint()?.style.color ?? null).toBe(colour);
      if (text) expect(hint()?.style.fontWeight).toBe('600');
      expect(save().disabled).toBe(disabled);
    },
  );

  it('a refusal shows the server text in the danger colour and keeps the fields', async () => {
    let refuse!: (e: Error) => void;
    vi.mocked(changePassword).mockReturnValueOnce(new Promise((_, fail) => (refuse = fail)));
    mount();
    fill('wrong', 'new-secret', 'new-secret');
    fireEvent.click(save());
    expect(changePassword).toHaveBeenCalledWith('tok', 'wrong', 'new-secret');
    expect(save().textContent).toBe('…');
    expect(save().disabled).toBe(true);
    // Enter in a field while busy sends nothing more.
    fireEvent.submit(view().querySelector('form') as HTMLFormElement);
    expect(changePassword).toHaveBeenCalledTimes(1);

    await act(async () => refuse(new Error('a senha atual está incorreta')));
    expect(result()?.textContent).toBe('a senha atual está incorreta');
    expect(result()?.style.color).toBe('var(--danger)');
    expect(result()?.style.fontWeight).toBe('');
    expect([input('current').value, input('next').value, input('confirmation').value]).toEqual([
      'wrong',
      'new-secret',
      'new-secret',
    ]);
    expect(save().textContent).toBe('Save');
    expect(save().disabled).toBe(false);
  });

  it('a success empties the fields; the result stays while typing, until the next submission', async () => {
    vi.mocked(changePassword).mockResolvedValueOnce();
    mount();
    fill('old-secret', 'new-secret', 'new-secret');
    fireEvent.submit(view().querySelector('form') as HTMLFormElement);
    await advance(0);
    expect(result()?.textContent).toBe('Password changed successfully.');
    expect(result()?.style.color).toBe('var(--accent)');
    expect([input('current').value, input('next').value, input('confirmation').value]).toEqual(['', '', '']);
    expect(hint()).toBeNull();

    type('next', 'abc');
    expect(result()?.textContent).toBe('Password changed successfully.');
    expect(hint()?.textContent).toBe('Password must be at least 6 characters.');

    // A submission that is not ready only clears the result.
    fireEvent.submit(view().querySelector('form') as HTMLFormElement);
    expect(result()).toBeNull();
    expect(changePassword).toHaveBeenCalledTimes(1);
  });

  it('a late answer after leaving the tab leaves the new, empty form alone', async () => {
    let done!: () => void;
    vi.mocked(changePassword).mockReturnValueOnce(new Promise<void>((ok) => (done = ok)));
    const first = mount();
    fill('old-secret', 'new-secret', 'new-secret');
    fireEvent.click(save());
    first.unmount();
    mount();
    await act(async () => done());
    expect(result()).toBeNull();
    expect([input('current').value, input('next').value, input('confirmation').value]).toEqual(['', '', '']);
    expect(save().textContent).toBe('Save');
  });
});
