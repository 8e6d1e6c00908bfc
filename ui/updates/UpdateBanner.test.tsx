import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AvailableUpdate, DownloadEvent } from '../native/updater';
import { UpdateBanner } from './UpdateBanner';
import { progressPct, UPDATE_CHECK_MS, type UpdaterDeps } from './updateController';
import { advance } from '../common/testing/pageTest';

const settle = () => advance(0);

interface Deferred<T> {
  resolve: (v: T) => void;
  reject: (e: unknown) => void;
}

const update = (version = '0.2.0'): AvailableUpdate => ({
  rid: 1,
  currentVersion: '0.1.5',
  version,
  date: null,
  body: null,
  rawJson: {},
});

// The shell's operations, answered by each test when it chooses.
function fakeShell(inShell = true) {
  const checks: Deferred<AvailableUpdate | null>[] = [];
  const installs: { emit: (e: DownloadEvent) => void; done: Deferred<void> }[] = [];
  const deps: UpdaterDeps = {
    inShell: () => inShell,
    check: vi.fn(() => new Promise<AvailableUpdate | null>((resolve, reject) => checks.push({ resolve, reject }))),
    downloadAndInstall: vi.fn(
      (_u: AvailableUpdate, emit: (e: DownloadEvent) => void) =>
        new Promise<void>((resolve, reject) => installs.push({ emit, done: { resolve, reject } })),
    ),
    relaunch: vi.fn(),
    warn: vi.fn(),
  };
  return { deps, checks, installs };
}

const banner = () => document.querySelector('.update-banner');
const bannerText = () => banner()?.textContent ?? null;

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('download percentage', () => {
  it.each([
    [1, 3, 33],
    [1, 2, 50],
    [5, 1000, 1],
    [4, 1000, 0],
    [0, 10, 0],
    [10, 10, 100],
    [15, 10, 150],
    [7, 0, 0],
  ])('%i of %i is %i %%', (received, total, pct) => {
    expect(progressPct(received, total)).toBe(pct);
  });
});

describe('update banner', () => {
  it('checks at start and every 900 s; with nothing newer it never draws', async () => {
    const { deps, checks } = fakeShell();
    render(<UpdateBanner deps={deps} />);
    expect(deps.check).toHaveBeenCalledTimes(1);
    checks[0].resolve(null);
    await settle();
    expect(banner()).toBeNull();
    await advance(UPDATE_CHECK_MS - 1);
    expect(deps.check).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(deps.check).toHaveBeenCalledTimes(2);
    checks[1].resolve(null);
    await advance(UPDATE_CHECK_MS);
    expect(deps.check).toHaveBeenCalledTimes(3);
    expect(banner()).toBeNull();
  });

  it('outside the shell asks nothing and draws nothing', async () => {
    const { deps } = fakeShell(false);
    render(<UpdateBanner deps={deps} />);
    await advance(3 * UPDATE_CHECK_MS);
    expect(deps.check).not.toHaveBeenCalled();
    expect(banner()).toBeNull();
  });

  it('a failed check is only a console warning', async () => {
    const { deps, checks } = fakeShell();
    render(<UpdateBanner deps={deps} />);
    checks[0].reject('Could not fetch a valid release JSON from the remote');
    await settle();
    expect(banner()).toBeNull();
    expect(deps.warn).toHaveBeenCalledWith(
      '[updater] check falhou (silenciado):',
      'Could not fetch a valid release JSON from the remote',
    );
    await advance(UPDATE_CHECK_MS);
    expect(deps.check).toHaveBeenCalledTimes(2);
  });

  it('a check that never answers holds every later firing back', async () => {
    const { deps } = fakeShell();
    render(<UpdateBanner deps={deps} />);
    await advance(5 * UPDATE_CHECK_MS);
    expect(deps.check).toHaveBeenCalledTimes(1);
  });

  it('installs a found release at once, with the percentage rising, then the installed line', async () => {
    const { deps, checks, installs } = fakeShell();
    render(<UpdateBanner deps={deps} />);
    checks[0].resolve(update());
    await settle();
    expect(deps.downloadAndInstall).toHaveBeenCalledTimes(1);
    expect(bannerText()).toBe('Baixando atualização 0.2.0…0%');
    const { emit, done } = installs[0];
    const shown: string[] = [];
    await act(() => emit({ event: 'Started', data: { contentLength: 1000 } }));
    for (const chunk of [5, 95, 400, 500]) {
      await act(() => emit({ event: 'Progress', data: { chunkLength: chunk } }));
      shown.push(document.querySelector('.update-banner .small')!.textContent!);
    }
    expect(shown).toEqual(['1%', '10%', '50%', '100%']);
    expect((document.querySelector('.bar-fill') as HTMLElement).style.width).toBe('100%');
    // The timer does not check again while downloading.
    await advance(UPDATE_CHECK_MS);
    expect(deps.check).toHaveBeenCalledTimes(1);
    await act(() => emit({ event: 'Finished' }));
    expect(bannerText()).toBe('Atualização 0.2.0 instalada.Reiniciar para aplicar');
    done.resolve();
    await settle();
    expect(bannerText()).toBe('Atualização 0.2.0 instalada.Reiniciar para aplicar');
    await advance(UPDATE_CHECK_MS);
    expect(deps.check).toHaveBeenCalledTimes(1); // nor while ready
    fireEvent.click(document.querySelector('.update-banner button')!);
    expect(deps.relaunch).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['1 of 3', 3, [1], '33%'],
    ['unknown size', null, [400, 600], '0%'],
    ['announced as 0', 0, [10], '0%'],
    ['more than announced', 100, [80, 70], '150%'],
  ])('percentage for %s', async (_name, contentLength, chunks, last) => {
    const { deps, checks, installs } = fakeShell();
    render(<UpdateBanner deps={deps} />);
    checks[0].resolve(update());
    await settle();
    const { emit } = installs[0];
    await act(() => emit({ event: 'Started', data: { contentLength } }));
    for (const chunkLength of chunks) await act(() => emit({ event: 'Progress', data: { chunkLength } }));
    expect(document.querySelector('.update-banner .small')!.textContent).toBe(last);
  });

  it('a signature failure after "Finished" shows the error line; the next firing tries again', async () => {
    const { deps, checks, installs } = fakeShell();
    render(<UpdateBanner deps={deps} />);
    checks[0].resolve(update());
    await settle();
    const { emit, done } = installs[0];
    await act(() => emit({ event: 'Started', data: { contentLength: 10 } }));
    await act(() => emit({ event: 'Progress', data: { chunkLength: 10 } }));
    await act(() => emit({ event: 'Finished' }));
    expect(bannerText()).toContain('instalada.');
    done.reject('The signature verification failed');
    await settle();
    expect(bannerText()).toBe('Não foi possível atualizar: The signature verification failed');
    expect(banner()!.querySelector('.muted.small')).not.toBeNull();

    // The error line goes while the next check runs; the release found again downloads again.
    await advance(UPDATE_CHECK_MS);
    expect(deps.check).toHaveBeenCalledTimes(2);
    expect(banner()).toBeNull();
    checks[1].resolve(update());
    await settle();
    expect(deps.downloadAndInstall).toHaveBeenCalledTimes(2);
    expect(bannerText()).toBe('Baixando atualização 0.2.0…0%');
  });

  it('a download failure shows its message until a later check finds nothing', async () => {
    const { deps, checks, installs } = fakeShell();
    render(<UpdateBanner deps={deps} />);
    checks[0].resolve(update('0.3.0'));
    await settle();
    installs[0].done.reject('Download request failed with status: 404 Not Found');
    await settle();
    expect(bannerText()).toBe('Não foi possível atualizar: Download request failed with status: 404 Not Found');
    await advance(UPDATE_CHECK_MS);
    checks[1].resolve(null);
    await settle();
    expect(banner()).toBeNull();
  });
});
