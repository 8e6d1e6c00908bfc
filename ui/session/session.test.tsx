import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchCurrentUser, login, register } from '../api/auth';
import { sendHeartbeat } from '../api/presence';
import type { UserRecord } from '../api/types';
import { I18nProvider } from '../i18n';
import { RootView } from './RootView';
import { advance, deferred, flush } from '../common/testing/pageTest';

vi.mock('../api/auth', () => ({ fetchCurrentUser: vi.fn(), login: vi.fn(), register: vi.fn() }));
vi.mock('../api/presence', () => ({ sendHeartbeat: vi.fn(), reportOffline: vi.fn() }));
vi.mock('../frame/MainFrame', () => ({
  MainFrame: (p: { user: UserRecord; token: string; status: string; onSignOut: () => void }) => (
    <div data-testid="frame" data-status={p.status}>
      {p.user.name} {p.token}
      <button onClick={p.onSignOut}>out</button>
    </div>
  ),
}));

const ana: UserRecord = { name: 'Ana', email: 'ana@example.test', plan: 'free' };
const field = (id: string) => document.getElementById(id) as HTMLInputElement;
const type = (id: string, value: string) => fireEvent.input(field(id), { target: { value } });
const submit = () => act(async () => void fireEvent.submit(document.querySelector('form')!));

function setLanguage(tag: string | undefined) {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(tag as string);
}

function mount() {
  return render(
    <I18nProvider>
      <RootView />
    </I18nProvider>,
  );
}

beforeEach(() => {
  setLanguage('en-US');
  vi.mocked(sendHeartbeat).mockResolvedValue(undefined);
});
afterEach(() => {
  cleanup();
  vi.mocked(sendHeartbeat).mockReset();
  localStorage.clear();
  vi.restoreAllMocks();
  vi.mocked(fetchCurrentUser).mockReset();
  vi.mocked(login).mockReset();
  vi.mocked(register).mockReset();
});

describe('stored session', () => {
  it('a rejected token is dropped without a word', async () => {
    localStorage.setItem('lm_desktop_token', 'old');
    vi.mocked(fetchCurrentUser).mockRejectedValue(new Error('sessão inválida'));
    mount();
    expect(fetchCurrentUser).toHaveBeenCalledWith('old');
    await flush();
    expect(localStorage.getItem('lm_desktop_token')).toBeNull();
    expect(screen.queryByTestId('frame')).toBeNull();
    expect(document.querySelector('.err')!.textContent).toBe('');
  });

  it('an answer without a user keeps the token and the sign-in screen', async () => {
    localStorage.setItem('lm_desktop_token', 'old');
    vi.mocked(fetchCurrentUser).mockResolvedValue(undefined);
    mount();
    await flush();
    expect(localStorage.getItem('lm_desktop_token')).toBe('old');
    expect(screen.queryByTestId('frame')).toBeNull();
  });

  it('a valid token opens the frame; sign-out forgets it and shows a fresh screen', async () => {
    localStorage.setItem('lm_desktop_token', 'old');
    vi.mocked(fetchCurrentUser).mockResolvedValue(ana);
    mount();
    expect(screen.queryByTestId('frame')).toBeNull();
    await flush();
    expect(screen.getByTestId('frame').textContent).toContain('Ana old');

    fireEvent.click(screen.getByText('out'));
    expect(localStorage.getItem('lm_desktop_token')).toBeNull();
    expect(field('auth-email').value).toBe('');
    expect(field('auth-name')).toBeNull();
  });

  it('ignores a validation answer for a token that was replaced', async () => {
    localStorage.setItem('lm_desktop_token', 'old');
    const oldCheck = deferred<UserRecord | undefined>();
    const newCheck = deferred<UserRecord | undefined>();
    vi.mocked(fetchCurrentUser).mockReturnValueOnce(oldCheck.promise).mockReturnValueOnce(newCheck.promise);
    vi.mocked(login).mockResolvedValue({ token: 'new', user: ana });
    mount();

    type('auth-email', 'ana@example.test');
    type('auth-password', 'secret');
    await submit();
    expect(screen.getByTestId('frame').textContent).toContain('Ana new');
    expect(localStorage.getItem('lm_desktop_token')).toBe('new');
    expect(fetchCurrentUser).toHaveBeenLastCalledWith('new');

    await act(async () => oldCheck.reject(new Error('sessão inválida')));
    expect(localStorage.getItem('lm_desktop_token')).toBe('new');
    expect(screen.getByTestId('frame')).toBeTruthy();

    await act(async () => newCheck.resolve({ ...ana, name: 'Ana Souza' }));
    expect(screen.getByTestId('frame').textContent).toContain('Ana Souza new');
  });

  it('a failed validation of a new token signs the member out', async () => {
    vi.mocked(login).mockResolvedValue({ token: 'new', user: ana });
    vi.mocked(fetchCurrentUser).mockRejectedValue(new Error('sessão inválida'));
    mount();
    type('auth-email', 'ana@example.test');
    type('auth-password', 'secret');
    await submit();
    await flush();
    expect(screen.queryByTestId('frame')).toBeNull();
    expect(localStorage.getItem('lm_desktop_token')).toBeNull();
  });
});

describe('presence while signed in', () => {
  it('beats only while the frame is shown, and a new session starts connecting again', async () => {
    vi.useFakeTimers();
    try {
      localStorage.setItem('lm_desktop_token', 'old');
      const check = deferred<UserRecord | undefined>();
      vi.mocked(fetchCurrentUser).mockReturnValueOnce(check.promise).mockResolvedValue(ana);
      vi.mocked(login).mockResolvedValue({ token: 'new', user: ana });
      mount();
      // Validating: no frame yet, so no presence.
      await advance(6000);
      expect(sendHeartbeat).not.toHaveBeenCalled();

      await act(async () => check.resolve(ana));
      expect(sendHeartbeat).toHaveBeenLastCalledWith('old', { stream: null, viewers: 0 });
      await flush();
      expect(screen.getByTestId('frame').dataset.status).toBe('ok');
      await advance(5000);
      expect(sendHeartbeat).toHaveBeenCalledTimes(2);

      fireEvent.click(screen.getByText('out'));
      await advance(20000);
      expect(sendHeartbeat).toHaveBeenCalledTimes(2);

      const pending = deferred<void>();
      vi.mocked(sendHeartbeat).mockReturnValueOnce(pending.promise);
      type('auth-email', 'ana@example.test');
      type('auth-password', 'secret');
      await submit();
      expect(sendHeartbeat).toHaveBeenLastCalledWith('new', { stream: null, viewers: 0 });
      expect(screen.getByTestId('frame').dataset.status).toBe('idle');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('sign-in screen', () => {
  it('is busy while signing in and shows the failure as it stands', async () => {
    const answer = deferred<never>();
    vi.mocked(login).mockReturnValue(answer.promise);
    mount();
    type('auth-email', 'ana@example.test');
    type('auth-password', ' pw ');
    await submit();
    expect(login).toHaveBeenCalledWith('ana@example.test', ' pw ');
    const button = document.querySelector('button[type=submit]') as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.textContent).toBe('Signing in…');
    expect(button.querySelector('.lm-spinner')).toBeTruthy();

    await act(async () => answer.reject(new Error('E-mail ou senha inválidos.')));
    expect(button.disabled).toBe(false);
    expect(button.textContent).toBe('Sign in');
    expect(document.querySelector('.err')!.textContent).toBe('E-mail ou senha inválidos.');
    expect(field('auth-password').value).toBe(' pw ');
  });

  it('switching modes clears the messages and keeps what was typed', async () => {
    vi.mocked(login).mockRejectedValue(new Error('HTTP 500'));
    mount();
    type('auth-email', 'ana@example.test');
    type('auth-password', 'pw');
    await submit();
    expect(document.querySelector('.err')!.textContent).toBe('HTTP 500');

    fireEvent.click(screen.getByText('Create an account'));
    expect(document.querySelector('.err')!.textContent).toBe('');
    expect(field('auth-email').value).toBe('ana@example.test');
    expect(field('auth-password').value).toBe('pw');
    expect(field('auth-password').getAttribute('autocomplete')).toBe('new-password');
    expect(screen.getByText('Takes 10 seconds.')).toBeTruthy();
    expect(field('auth-name').required).toBe(true);
  });

  it.each([
    ['pt-BR', 'BR'],
    ['en', '??'],
    ['es-419', '41'],
    [undefined, '??'],
  ])('registration with preferred language %s sends country %s', async (tag, country) => {
    setLanguage(tag);
    vi.mocked(register).mockResolvedValue({ message: 'wait' });
    mount();
    fireEvent.click(document.querySelector('.switch a')!);
    type('auth-name', 'Ana');
    type('auth-email', 'ana@example.test');
    type('auth-password', 'secret');
    await submit();
    expect(register).toHaveBeenCalledWith({ email: 'ana@example.test', name: 'Ana', password: 'secret', country });
  });

  it.each([
    [
      'without a message: the pending text',
      {},
      'Registration submitted! Wait for an administrator to approve your account before signing in.',
    ],
    [
      'with an empty message: the pending text',
      { message: '', token: '' },
      'Registration submitted! Wait for an administrator to approve your account before signing in.',
    ],
    ["with a message: the server's text", { message: 'Aguarde aprovação.' }, 'Aguarde aprovação.'],
  ])('registration answered %s', async (_case, answer, notice) => {
    vi.mocked(register).mockResolvedValue(answer);
    mount();
    fireEvent.click(screen.getByText('Create an account'));
    type('auth-name', 'Ana');
    type('auth-email', 'ana@example.test');
    type('auth-password', 'secret');
    await submit();
    expect(document.querySelector('.ok-msg')!.textContent).toBe(notice);
    expect(field('auth-name')).toBeNull();
    expect(field('auth-email').value).toBe('ana@example.test');
    expect(field('auth-password').value).toBe('');
    expect(screen.getByText('Sign in')).toBeTruthy();
    expect(screen.queryByTestId('frame')).toBeNull();
  });

  it('registration answered with a token signs in at once', async () => {
    vi.mocked(register).mockResolvedValue({ token: 'fresh', user: ana });
    vi.mocked(fetchCurrentUser).mockResolvedValue(ana);
    mount();
    fireEvent.click(screen.getByText('Create an account'));
    type('auth-name', 'Ana');
    type('auth-email', 'ana@example.test');
    type('auth-password', 'secret');
    await submit();
    expect(screen.getByTestId('frame').textContent).toContain('Ana fresh');
    expect(localStorage.getItem('lm_desktop_token')).toBe('fresh');
  });
});
