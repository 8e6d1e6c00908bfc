import { afterEach, describe, expect, it } from 'vitest';
import type { LowBridge } from './bridgeTypes';
import { restart } from './restart';
import { getWindow, openWindow } from './windows';

function install(answers: Record<string, (args: Record<string, unknown>) => Promise<unknown>>) {
  const calls: [string, Record<string, unknown>][] = [];
  const bridge: LowBridge = {
    invoke: (cmd, args = {}) => {
      calls.push([cmd, args]);
      return answers[cmd]?.(args) ?? Promise.resolve(null);
    },
    callback: () => 1,
    uncallback: () => {},
  };
  (globalThis as { __LUMORA__?: LowBridge }).__LUMORA__ = bridge;
  return calls;
}

afterEach(() => {
  delete (globalThis as { __LUMORA__?: LowBridge }).__LUMORA__;
});

describe('window module', () => {
  it('finds a window by label, or none', async () => {
    const calls = install({ listWindows: async () => ['main', 'kick-oauth'] });
    const found = await getWindow('kick-oauth');
    expect(found?.label).toBe('kick-oauth');
    expect(await getWindow('other')).toBeNull();
    await found?.close();
    expect(calls.at(-1)).toEqual(['closeWindow', { label: 'kick-oauth' }]);
  });

  it('opens without waiting and notes whether creation succeeded', async () => {
    const calls = install({
      openWebviewWindow: async () => Promise.reject('a window with the label "x" already exists'),
    });
    const w = openWindow('x', {
      url: 'https://kick.test/login',
      title: 'Kick',
      width: 500,
      height: 700,
      resizable: true,
      focus: true,
    });
    expect(w.created).toBeUndefined();
    await new Promise((r) => setTimeout(r, 0));
    expect(w.created).toBe(false);
    expect(calls[0]).toEqual([
      'openWebviewWindow',
      {
        options: {
          url: 'https://kick.test/login',
          title: 'Kick',
          width: 500,
          height: 700,
          resizable: true,
          focus: true,
          label: 'x',
        },
      },
    ]);
  });

  it('restarts through restartApp with no argument', () => {
    const calls = install({ restartApp: () => new Promise(() => {}) });
    void restart();
    expect(calls).toEqual([['restartApp', {}]]);
  });
});
