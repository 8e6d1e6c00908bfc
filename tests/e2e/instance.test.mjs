// One client per data folder, and no window outlives the main one: a second launch on the same
// folder brings the running client's window to the front and ends (with a session bus and
// without one); closing the main window ends the program with the sign-in window open.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile, readdir, readlink, realpath } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startDevserver } from '../support/devserver.mjs';
import { launchShell, shellBinary } from '../support/shell.mjs';
import { signIn } from '../support/signIn.mjs';

const run = (cmd, args, env) =>
  new Promise((resolve) => execFile(cmd, args, { env }, (err, stdout) => resolve(err ? '' : stdout)));

/** The client process of a launched shell (its HOME is the shell's own). */
async function clientPid(app) {
  const binary = await realpath(shellBinary());
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if ((await readlink(`/proc/${name}/exe`)) !== binary) continue;
      const env = await readFile(`/proc/${name}/environ`, 'utf8');
      if (env.split('\0').includes(`HOME=${app.home}`)) return Number(name);
    } catch {
      // not ours, or gone
    }
  }
  return null;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** The role (window label) of the topmost mapped client window of the display. */
async function topmostLabel(display) {
  const env = { ...process.env, DISPLAY: display };
  const tree = await run('xwininfo', ['-root', '-children'], env);
  // xwininfo lists the children top to bottom.
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]);
  for (const id of ids) {
    const role = /WM_WINDOW_ROLE\(STRING\) = "([^"]*)"/.exec(await run('xprop', ['-id', id, 'WM_WINDOW_ROLE'], env));
    if (role && (await run('xwininfo', ['-id', id], env)).includes('IsViewable')) return role[1];
  }
  return null;
}

/** A session bus of its own, as a desktop session has. */
function startSessionBus() {
  return new Promise((resolve, reject) => {
    const child = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    child.once('error', reject);
    child.stdout.once('data', (d) => resolve({ child, address: String(d).trim() }));
  });
}

/** Heartbeats the club records for the member over `ms`. */
function beatsOver(server, email, ms) {
  const db = path.join(server.dataDir, 'club.sqlite3');
  const read = () =>
    run('sqlite3', [db, `SELECT COALESCE(last_seen_ms, 0) FROM users WHERE email = '${email}';`]).then(Number);
  return (async () => {
    const beats = [];
    const end = Date.now() + ms;
    const since = Date.now();
    while (Date.now() < end) {
      const seen = await read();
      if (seen >= since && seen !== beats.at(-1)) beats.push(seen);
      await sleep(100);
    }
    return beats;
  })();
}

describe('one client per data folder', () => {
  let server;

  before(async () => {
    server = await startDevserver({ fixedPorts: true, seed: true });
  });

  after(() => server?.stop());

  test('closing the main window with the sign-in window open ends the program within 2 s', async () => {
    const app = await launchShell();
    try {
      await app.waitFor('return document.querySelectorAll(".flag-btn").length === 3');
      await app.invoke('openWebviewWindow', { options: { label: 'kick-oauth', url: `${server.kickUrl}/` } });
      for (let i = 0; !(await app.windowLabels()).includes('kick-oauth'); i += 1) {
        assert.ok(i < 50, 'the sign-in window opened');
        await sleep(100);
      }
      const pid = await clientPid(app);
      assert.ok(pid, 'the client process');
      const closed = Date.now();
      // As the user closes it; the answer never comes, the window is gone.
      await app
        .executeScript(`window.__LUMORA__.invoke('closeWindow', { label: 'main' }); return true`)
        .catch(() => undefined);
      while (alive(pid) && Date.now() - closed < 5000) await sleep(20);
      const took = Date.now() - closed;
      console.log(`main window closed: the program ended after ${took} ms`);
      assert.ok(!alive(pid), 'the program ended');
      assert.ok(took < 2000, `${took} ms`);
    } finally {
      await app.quit();
    }
  });

  for (const withBus of [false, true]) {
    test(`a second launch ${withBus ? 'with' : 'without'} a session bus raises the first window and ends within 2 s`, async () => {
      const bus = withBus ? await startSessionBus() : null;
      const busEnv = bus ? { DBUS_SESSION_BUS_ADDRESS: bus.address } : {};
      const app = await launchShell({ env: busEnv });
      try {
        await signIn(
          app,
          server.accounts.find((a) => a.email === 'demo@lumora.test'),
        );
        // The member was on a control of the main window; another window comes over it.
        await app.executeScript(`document.querySelector('.nav button[data-tab=profile]').focus()`);
        await app.invoke('openWebviewWindow', { options: { label: 'kick-oauth', url: `${server.kickUrl}/` } });
        for (let i = 0; (await topmostLabel(app.display)) !== 'kick-oauth'; i += 1) {
          assert.ok(i < 50, 'the sign-in window on top');
          await sleep(100);
        }

        const env = {
          ...process.env,
          ...busEnv,
          DISPLAY: app.display,
          HOME: app.home,
          XDG_DATA_HOME: path.join(app.home, '.local', 'share'),
          GDK_BACKEND: 'x11',
        };
        if (!withBus) delete env.DBUS_SESSION_BUS_ADDRESS;
        const started = Date.now();
        const second = spawn(shellBinary(), [], { env, stdio: 'ignore' });
        const code = await new Promise((resolve) => {
          const timer = setTimeout(() => second.kill('SIGKILL'), 10000);
          second.once('exit', (c, signal) => {
            clearTimeout(timer);
            resolve(signal ?? c);
          });
        });
        const took = Date.now() - started;
        const beats = await beatsOver(server, 'demo@lumora.test', 16000);
        const top = await topmostLabel(app.display);
        console.log(
          `${withBus ? 'session bus' : 'no bus'}: second launch ended (${code}) after ${took} ms; topmost window "${top}"; ` +
            `heartbeats in 16 s: ${beats.length} (${beats
              .slice(1)
              .map((t, i) => ((t - beats[i]) / 1000).toFixed(1))
              .join(' ')} s)`,
        );
        // The session's own mechanism where there is a session bus, the folder's lock where not.
        const names = bus
          ? await run('dbus-send', [
              `--bus=${bus.address}`,
              '--print-reply',
              '--dest=org.freedesktop.DBus',
              '/org/freedesktop/DBus',
              'org.freedesktop.DBus.ListNames',
            ])
          : '';
        assert.equal(names.includes('"desktop.lumora.Lumora.f'), withBus, names);
        assert.equal(existsSync(path.join(app.dataFolder, 'instance.lock')), !withBus);
        assert.equal(code, 0);
        assert.ok(took < 2000, `${took} ms`);
        assert.equal(top, 'main');
        // The page has the focus again, on the control the member left.
        const focus = await app.executeScript(
          `return { page: document.hasFocus(), on: document.activeElement?.dataset?.tab ?? null }`,
        );
        console.log(`  focus after the raise: ${JSON.stringify(focus)}`);
        assert.deepEqual(focus, { page: true, on: 'profile' });
        // One client beats every 5 s: three or four in 16 s, not six or more.
        assert.ok(beats.length >= 3 && beats.length <= 4, `${beats.length} heartbeats`);
        assert.deepEqual((await app.windowLabels()).sort(), ['kick-oauth', 'main']);
      } finally {
        await app.quit();
        bus?.child.kill();
      }
    });
  }
});
