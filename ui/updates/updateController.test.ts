import { describe, expect, it, vi } from 'vitest';
import type { AvailableUpdate } from '../native/updater';
import { createUpdateController, type UpdaterDeps, type UpdateState } from './updateController';

const found: AvailableUpdate = {
  rid: 7,
  currentVersion: '0.1.5',
  version: '0.2.0',
  date: null,
  body: null,
  rawJson: {},
};

function setup(over: Partial<UpdaterDeps> = {}) {
  const states: UpdateState[] = [];
  const deps: UpdaterDeps = {
    inShell: () => true,
    check: vi.fn(async () => null),
    downloadAndInstall: vi.fn(async () => {}),
    relaunch: vi.fn(),
    warn: vi.fn(),
    ...over,
  };
  return { deps, states, controller: createUpdateController(deps, (s) => states.push(s)) };
}

describe('update controller', () => {
  it.each([
    ['nothing newer', async () => null, ['checking', 'uptodate']],
    ['a failed check', () => Promise.reject('HTTP 500'), ['checking', 'uptodate']],
    ['an update, installed at once', async () => found, ['checking', 'available', 'downloading', 'ready']],
  ])('status table: %s', async (_name, check, statuses) => {
    const { controller, states } = setup({ check });
    await controller.check();
    await vi.waitFor(() => expect(states.map((s) => s.status)).toEqual(statuses));
  });

  it('outside the shell a check is "uptodate" at once', async () => {
    const { controller, states, deps } = setup({ inShell: () => false });
    await controller.check();
    expect(states).toEqual([{ status: 'uptodate' }]);
    expect(deps.check).not.toHaveBeenCalled();
    controller.restart();
    expect(deps.relaunch).not.toHaveBeenCalled();
  });

  it('install without a pending update does nothing', async () => {
    const { controller, states, deps } = setup();
    await controller.install();
    expect(states).toEqual([]);
    expect(deps.downloadAndInstall).not.toHaveBeenCalled();
  });

  it('counters start afresh for each install; an absent chunk length counts 0', async () => {
    let run = 0;
    const { controller, states } = setup({
      check: async () => found,
      downloadAndInstall: vi.fn(async (_u, emit) => {
        run += 1;
        emit({ event: 'Started', data: { contentLength: 4 } });
        emit({ event: 'Progress', data: { chunkLength: run === 1 ? 2 : 1 } });
        emit({ event: 'Progress', data: {} as { chunkLength: number } });
      }),
    });
    await controller.check();
    await vi.waitFor(() => expect(states.at(-1)?.status).toBe('ready'));
    await controller.install();
    const pcts = states.filter((s) => s.status === 'downloading').map((s) => (s as { pct: number }).pct);
    expect(pcts).toEqual([0, 50, 50, 0, 25, 25]);
  });
});
