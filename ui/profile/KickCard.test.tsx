import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { disconnectKick, getKickStatus, startKickConnect } from '../api/kick';
import type { KickStatus } from '../api/types';
import { I18nProvider } from '../i18n';
import type { LowBridge } from '../native/bridgeTypes';
import { KickCard } from './KickCard';
import { KICK_AWAIT_POLL_MS, KICK_POLL_MS } from './useKickLink';
import { advance } from '../common/testing/pageTest';

// Several rounds: an answer here runs through lazily loaded modules and zero-delay timers.
const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i += 1) await vi.advanceTimersByTimeAsync(0);
  });

vi.mock('../api/kick', () => ({ getKickStatus: vi.fn(), startKickConnect: vi.fn(), disconnectKick: vi.fn() }));
// Loaded on demand by the card; loaded here first so its import settles within a flush.
await import('../native/windows');

const SIGN_IN = 'https://localhost:47802/oauth/authorize?state=abc';
const unlinked: KickStatus = { connected: false, oauthConfigured: true, account: null };
const linked = (slug: string, avatar?: string): KickStatus => ({
  connected: true,
  oauthConfigured: true,
  account: { slug, avatar },
});

/** A desktop shell stand-in: the window operations over a set of open labels. */
function installShell() {
  const open = new Set(['main']);
  const calls: [string, Record<string, unknown>][] = [];
  const bridge: LowBridge = {
    invoke: async (cmd, args = {}) => {
      calls.push([cmd, args]);
      if (cmd === 'listWindows') return [...open];
      if (cmd === 'closeWindow') {
        if (!open.delete(args.label as string)) throw `no window with the label "${args.label}"`;
        return null;
      }
      if (cmd === 'openWebviewWindow') {
        const { label } = args.options as { label: string };
        if (open.has(label)) throw `a window with the label "${label}" already exists`;
        open.add(label);
        return null;
      }
      throw `unknown ${cmd}`;
    },
    callback: () => 1,
    uncallback: () => {},
  };
  (globalThis as { __LUMORA__?: LowBridge }).__LUMORA__ = bridge;
  return { open, calls, opened: () => calls.filter(([cmd]) => cmd === 'openWebviewWindow') };
}

const reads = () => vi.mocked(getKickStatus).mock.calls.length;
const card = () => document.querySelector('.kick-card') as HTMLElement;
const connectButton = () => card().querySelector('button.btn-kick') as HTMLButtonElement;
const errorLine = () => card().querySelector('.kick-error')?.textContent ?? null;
const chip = () => card().querySelector('.status-chip')?.textContent;

function mount() {
  return render(
    <I18nProvider>
      <KickCard token="tok" />
    </I18nProvider>,
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.setItem('lm_lang', 'en');
  vi.mocked(startKickConnect).mockResolvedValue(SIGN_IN);
  vi.mocked(disconnectKick).mockResolvedValue();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.clearAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
  delete (globalThis as { __LUMORA__?: LowBridge }).__LUMORA__;
});

describe('Kick card states', () => {
  it('shows the loading line until the first answer, then the unlinked view', async () => {
    let answer!: (s: KickStatus) => void;
    vi.mocked(getKickStatus).mockReturnValueOnce(new Promise((ok) => (answer = ok)));
    mount();
    expect(getKickStatus).toHaveBeenCalledWith('tok');
    expect(card().querySelector('.loading-center')?.textContent).toContain('Loading…');
    expect(chip()).toBe(' not connected');
    await act(async () => answer(unlinked));
    expect(card().querySelector('.loading-center')).toBeNull();
    expect(card().textContent).toContain('Connect your Kick account so your stream joins the network.');
    expect(connectButton().disabled).toBe(false);
    expect(connectButton().textContent).toBe(' Sign in with Kick');
    expect(card().querySelector('.kick-warn')).toBeNull();
    expect(card().classList.contains('is-on')).toBe(false);
  });

  it('oauthConfigured false: the amber warning and a disabled connect button', async () => {
    vi.mocked(getKickStatus).mockResolvedValue({ connected: false, oauthConfigured: false });
    mount();
    await flush();
    expect(card().querySelector('.kick-warn')?.textContent).toBe(
      '⚠ The server has no Kick credentials configured yet.',
    );
    expect(connectButton().disabled).toBe(true);
    fireEvent.click(connectButton());
    await flush();
    expect(startKickConnect).not.toHaveBeenCalled();
  });

  it.each([
    ['ab_cd', undefined, 'AB'],
    ['', undefined, '?'],
    ['x', '', 'X'],
    ['ab_cd', 'http://localhost:47802/avatars/ab_cd.svg', 'AB'],
    ['ab_cd', 'javascript:alert(1)', 'AB'],
  ])('linked %j with picture %j shows the placeholder %j', async (slug, avatar, placeholder) => {
    vi.mocked(getKickStatus).mockResolvedValue(linked(slug, avatar));
    mount();
    await flush();
    expect(card().classList.contains('is-on')).toBe(true);
    expect(chip()).toBe(' connected');
    const link = card().querySelector('a.kick-channel') as HTMLAnchorElement;
    expect(link.getAttribute('href')).toBe(`https://localhost:47802/${slug}`);
    expect(link.target).toBe('_blank');
    expect(link.rel).toContain('noreferrer');
    expect(link.querySelector('img')).toBeNull();
    expect(link.querySelector('.avatar-fallback')?.textContent).toBe(placeholder);
    expect(link.querySelector('.kick-channel-id b')?.textContent).toBe(`@${slug}`);
    expect(link.querySelector('.kick-channel-id .muted')?.textContent).toBe(`localhost/${slug} `);
    expect(link.querySelector('.kick-channel-id .muted svg.icon-link')?.getAttribute('width')).toBe('12');
    expect(card().textContent).toContain("When you're online and live, your stream opens on everyone's desktop.");
    expect(card().querySelector('button.ghost')?.textContent).toBe('Disconnect');
  });

  it('a linked account with an https picture shows it without a referrer', async () => {
    const avatar = 'https://localhost:47802/avatars/anaplays.svg';
    vi.mocked(getKickStatus).mockResolvedValue(linked('anaplays', avatar));
    mount();
    await flush();
    const img = card().querySelector('a.kick-channel img.avatar-img') as HTMLImageElement;
    expect(img.getAttribute('src')).toBe(avatar);
    expect(img.alt).toBe('');
    expect(img.getAttribute('referrerpolicy')).toBe('no-referrer');
  });

  it('connected without an account: the linked view without a channel, still able to disconnect', async () => {
    vi.mocked(getKickStatus).mockResolvedValue({ connected: true, oauthConfigured: true });
    mount();
    await flush();
    expect(chip()).toBe(' connected');
    expect(card().querySelector('.kick-channel')).toBeNull();
    expect(card().querySelector('button.ghost')?.textContent).toBe('Disconnect');
  });

  // What shows: the unlinked view with a disabled button, the "?" placeholder, or the linked
  // view without a channel.
  it.each([
    ['a string', 'linked', 'unlinked'],
    ['null', null, 'unlinked'],
    ['an array', [true], 'unlinked'],
    ['a number', 42, 'unlinked'],
    ['flags that are not booleans', { connected: 'yes', oauthConfigured: 'yes' }, 'unlinked'],
    ['an account that is a string', { connected: true, oauthConfigured: true, account: 'ab' }, 'no channel'],
    ['account fields of the wrong type', { connected: true, account: { slug: 7, avatar: {} } }, '?'],
    ['null account fields', { connected: true, oauthConfigured: true, account: { slug: null, avatar: null } }, '?'],
    ['no account fields', { connected: true, oauthConfigured: true, account: {} }, '?'],
  ])('a malformed status (%s) shows placeholders, never throws', async (_, status, shown) => {
    vi.mocked(getKickStatus).mockResolvedValue(status as unknown as KickStatus);
    mount();
    await flush();
    expect(card().querySelector('.loading-center')).toBeNull();
    expect(errorLine()).toBeNull();
    if (shown === 'unlinked') {
      expect(chip()).toBe(' not connected');
      expect(card().querySelector('.kick-warn')).toBeNull();
      expect(connectButton().disabled).toBe(true);
    } else if (shown === 'no channel') {
      expect(card().querySelector('.kick-channel')).toBeNull();
      expect(card().querySelector('button.ghost')).not.toBeNull();
    } else {
      expect(card().querySelector('.kick-channel .avatar-fallback')?.textContent).toBe(shown);
      expect(card().querySelector('.kick-channel img')).toBeNull();
      expect(card().querySelector('.kick-channel b')?.textContent).toBe('@');
    }
    await advance(KICK_POLL_MS);
    expect(reads()).toBe(2);
  });
});

describe('Kick card reads and failures', () => {
  it('a first-read failure shows in red until a read succeeds; later failures are silent', async () => {
    vi.mocked(getKickStatus).mockRejectedValueOnce(new Error('falha ao consultar Kick'));
    vi.mocked(getKickStatus).mockResolvedValue(unlinked);
    mount();
    await flush();
    expect(errorLine()).toBe('falha ao consultar Kick');
    expect(card().querySelector('.loading-center')).toBeNull();
    expect(card().querySelector('.kick-warn')).toBeNull();
    expect(connectButton().disabled).toBe(true);

    await advance(KICK_POLL_MS);
    expect(reads()).toBe(2);
    expect(errorLine()).toBeNull();
    expect(connectButton().disabled).toBe(false);

    vi.mocked(getKickStatus).mockRejectedValueOnce(new Error('Load failed'));
    await advance(KICK_POLL_MS);
    expect(reads()).toBe(3);
    expect(errorLine()).toBeNull();
    expect(connectButton().disabled).toBe(false);
  });

  it('a connect failure shows in red until the next successful read', async () => {
    vi.mocked(getKickStatus).mockResolvedValue(unlinked);
    vi.mocked(startKickConnect).mockRejectedValueOnce(new Error('falha ao iniciar conexão Kick'));
    mount();
    await flush();
    fireEvent.click(connectButton());
    await flush();
    expect(errorLine()).toBe('falha ao iniciar conexão Kick');
    await advance(KICK_POLL_MS - 1);
    expect(errorLine()).toBe('falha ao iniciar conexão Kick');
    await advance(1);
    expect(errorLine()).toBeNull();
  });

  it('says it is waiting while the sign-in window is open, until the link shows', async () => {
    installShell();
    vi.mocked(getKickStatus).mockResolvedValue(unlinked);
    vi.mocked(startKickConnect).mockResolvedValue(SIGN_IN);
    mount();
    await flush();
    const waiting = () => card().querySelector('.kick-waiting')?.textContent ?? null;
    expect(waiting()).toBeNull();
    fireEvent.click(connectButton());
    await flush();
    expect(waiting()).toBe('Waiting for you to sign in in the Kick window…');
    vi.mocked(getKickStatus).mockResolvedValue(linked('anaplays'));
    await advance(1500);
    expect(waiting()).toBeNull();
  });

  it.each([undefined, '', 'not a url', 'http://localhost:47802/oauth/authorize', '/index.html'])(
    'a sign-in address %j is a failed connect and opens nothing',
    async (url) => {
      const shell = installShell();
      vi.mocked(getKickStatus).mockResolvedValue(unlinked);
      vi.mocked(startKickConnect).mockResolvedValue(url as string);
      mount();
      await flush();
      fireEvent.click(connectButton());
      await flush();
      expect(errorLine()).toBe('falha ao iniciar conexão Kick');
      expect(shell.opened()).toEqual([]);
    },
  );

  it('disconnect reads the status again whatever its outcome', async () => {
    vi.mocked(getKickStatus).mockResolvedValue(linked('anaplays'));
    vi.mocked(disconnectKick).mockRejectedValueOnce(new Error('HTTP 500'));
    mount();
    await flush();
    vi.mocked(getKickStatus).mockResolvedValue(unlinked);
    fireEvent.click(card().querySelector('button.ghost') as HTMLElement);
    await flush();
    expect(disconnectKick).toHaveBeenCalledWith('tok');
    expect(reads()).toBe(2);
    expect(errorLine()).toBeNull();
    expect(chip()).toBe(' not connected');
    expect(connectButton()).not.toBeNull();
  });

  it('moves focus to the new main button when the card turns linked or unlinked, and takes none at first', async () => {
    vi.mocked(getKickStatus).mockResolvedValue(unlinked);
    mount();
    await flush();
    expect(document.activeElement).toBe(document.body);
    connectButton().focus();
    vi.mocked(getKickStatus).mockResolvedValue(linked('anaplays'));
    await advance(5000);
    const disconnect = card().querySelector('button.ghost') as HTMLButtonElement;
    expect(document.activeElement).toBe(disconnect);
    vi.mocked(getKickStatus).mockResolvedValue(unlinked);
    fireEvent.click(disconnect);
    await flush();
    expect(document.activeElement).toBe(connectButton());
    // Focus elsewhere on the page stays where it is.
    const outside = document.body.appendChild(document.createElement('button'));
    outside.focus();
    vi.mocked(getKickStatus).mockResolvedValue(linked('anaplays'));
    await advance(5000);
    expect(document.activeElement).toBe(outside);
    outside.remove();
  });

  it('stops reading when it goes and ignores a late answer', async () => {
    let late!: (s: KickStatus) => void;
    vi.mocked(getKickStatus).mockReturnValueOnce(new Promise((ok) => (late = ok)));
    const { unmount } = mount();
    unmount();
    await act(async () => late(linked('anaplays')));
    window.dispatchEvent(new Event('focus'));
    await advance(20000);
    expect(reads()).toBe(1);
  });
});

describe('Kick card linking in the shell', () => {
  it('polls every 5 s, every 1.5 s while awaiting, 5 s again once linked, and closes the window', async () => {
    const shell = installShell();
    vi.mocked(getKickStatus).mockResolvedValue(unlinked);
    mount();
    await flush();
    expect(reads()).toBe(1);
    await advance(KICK_POLL_MS);
    expect(reads()).toBe(2);

    fireEvent.click(connectButton());
    await flush();
    expect(startKickConnect).toHaveBeenCalledWith('tok');
    expect(shell.opened()).toEqual([
      [
        'openWebviewWindow',
        {
          options: {
            label: 'kick-oauth',
            url: SIGN_IN,
            title: 'Entrar com Kick',
            width: 520,
            height: 760,
            resizable: true,
            focus: true,
          },
        },
      ],
    ]);
    expect(shell.open.has('kick-oauth')).toBe(true);

    await advance(KICK_AWAIT_POLL_MS - 1);
    expect(reads()).toBe(2);
    await advance(1);
    expect(reads()).toBe(3);
    await advance(KICK_AWAIT_POLL_MS);
    expect(reads()).toBe(4);
    expect(shell.open.has('kick-oauth')).toBe(true);

    vi.mocked(getKickStatus).mockResolvedValue(linked('anaplays'));
    await advance(KICK_AWAIT_POLL_MS);
    await flush();
    expect(reads()).toBe(5);
    expect(card().querySelector('.kick-channel')).not.toBeNull();
    expect(shell.open.has('kick-oauth')).toBe(false);

    await advance(KICK_POLL_MS - 1);
    expect(reads()).toBe(5);
    await advance(1);
    expect(reads()).toBe(6);
  });

  it('focus reads at once; a closed sign-in window leaves the card awaiting', async () => {
    const shell = installShell();
    vi.mocked(getKickStatus).mockResolvedValue(unlinked);
    mount();
    await flush();
    fireEvent.click(connectButton());
    await flush();
    shell.open.delete('kick-oauth'); // the member closed it unfinished
    window.dispatchEvent(new Event('focus'));
    await flush();
    expect(reads()).toBe(2);
    await advance(KICK_AWAIT_POLL_MS);
    expect(reads()).toBe(3);
  });

  it('two quick connects leave exactly one sign-in window, the newest', async () => {
    const shell = installShell();
    vi.mocked(getKickStatus).mockResolvedValue(unlinked);
    vi.mocked(startKickConnect)
      .mockResolvedValueOnce(`${SIGN_IN}1`)
      .mockResolvedValueOnce(`${SIGN_IN}2`)
      .mockResolvedValueOnce(`${SIGN_IN}3`);
    mount();
    await flush();
    fireEvent.click(connectButton());
    fireEvent.click(connectButton());
    await flush();
    expect(errorLine()).toBeNull();
    expect([...shell.open]).toEqual(['main', 'kick-oauth']);
    expect(shell.opened().at(-1)?.[1]).toMatchObject({ options: { url: `${SIGN_IN}2` } });

    // A connect while awaiting replaces the window too.
    fireEvent.click(connectButton());
    await flush();
    expect([...shell.open]).toEqual(['main', 'kick-oauth']);
    expect(shell.opened()).toHaveLength(3);
    expect(shell.calls.filter(([cmd]) => cmd === 'closeWindow')).toHaveLength(2);
  });
});

describe('Kick card outside the shell', () => {
  it('connect opens a new browsing context and keeps the 5 s period', async () => {
    const open = vi.fn();
    vi.stubGlobal('open', open);
    vi.mocked(getKickStatus).mockResolvedValue(unlinked);
    mount();
    await flush();
    fireEvent.click(connectButton());
    await flush();
    expect(open).toHaveBeenCalledWith(SIGN_IN, '_blank', 'noopener');
    await advance(KICK_AWAIT_POLL_MS);
    expect(reads()).toBe(1);
    await advance(3500);
    expect(reads()).toBe(2);
  });
});
