// Drives the real client (build/<preset>/lumora) under its own Xvfb and sound server, through
// WebKitWebDriver.
//
//   import { launchShell } from '../support/shell.mjs';
//   const app = await launchShell();            // fresh HOME and XDG_DATA_HOME
//   const again = await launchShell({ home: app.home });   // same user, e.g. after a restart
//   await launchShell({ binary: '/path/to/a/copy/of/lumora' });   // another executable
//   await app.executeScript('return document.title');
//   await app.executeAsyncScript('const done = arguments[arguments.length - 1]; done(1)');
//   await app.invoke('listWindows');             // a bridge call from the current page; a
//                                                // refusal comes back as { rejected: message }
//   const el = await app.find('.flag-btn');      // CSS; findAll() for a list
//   await app.executeScript('return arguments[0].tagName', app.el(el));
//   await app.click(el); await app.text(el);
//   await app.actions([{ type: 'key', id: 'keys', actions: [...] }]);   // real key presses
//   await app.waitFor('return document.querySelector(".x") !== null');  // polls until truthy
//   await app.switchToFrame(el); await app.switchToFrame(null);   // null: the top document
//   await app.windowRect();                      // { x, y, width, height } of the current window
//   await app.setWindowRect({ width: 900, height: 600 });
//   await app.windowLabels();                    // labels of the client's open windows
//   await app.pageState();                       // the page's text and the client's last lines
//   await app.newWindow(); await app.switchToWindow(handle); await app.navigate(url);
//   await app.screenshot('out.png');
//   await app.quit();                            // ends the client, driver and Xvfb
//
// app.home, app.dataFolder ($XDG_DATA_HOME/lumora.desktop), app.display and app.audioPid (its
// sound server) are exposed. The home made by launchShell() is removed by quit() unless it was
// given. Windows are told apart by their X window role, which the client sets to the window's
// label.
import { execFile, spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startAudio } from './audio.mjs';
import { startXvfb } from './xvfb.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export function shellBinary() {
  const dir = process.env.LUMORA_BUILD_DIR ?? 'build/dev';
  return path.join(path.isAbsolute(dir) ? dir : path.join(repoRoot, dir), 'lumora');
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

function run(cmd, args, env) {
  return new Promise((resolve) => {
    execFile(cmd, args, { env }, (err, stdout) => resolve(err ? '' : stdout));
  });
}

// A page that stops answering (a hung web process) fails the call instead of the whole run.
const REQUEST_TIMEOUT_MS = 120000;

async function request(base, method, route, body) {
  const res = await fetch(base + route, {
    method,
    signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  if (!res.ok || (json.value && json.value.error)) {
    const v = json.value ?? {};
    throw new Error(`WebDriver ${method} ${route}: ${v.error ?? res.status} ${v.message ?? ''}`);
  }
  return json.value;
}

const elementRef = (el) => ({ [ELEMENT]: el });

// Children still running when the test process ends (a test that threw before quit()).
const live = new Set();
process.on('exit', () => {
  for (const child of live) child.kill('SIGKILL');
});

export async function launchShell({ home, args = [], env = {}, binary = shellBinary() } = {}) {
  const ownHome = !home;
  const userHome = home ?? (await mkdtemp(path.join(tmpdir(), 'lumora-home-')));
  const dataHome = path.join(userHome, '.local', 'share');
  const audio = await startAudio();
  live.add(audio.process);
  const xvfb = await startXvfb().catch(async (error) => {
    await audio.stop();
    throw error;
  });
  const port = await freePort();
  const childEnv = {
    ...process.env,
    ...env,
    DISPLAY: xvfb.display,
    PULSE_SERVER: audio.server,
    HOME: userHome,
    XDG_DATA_HOME: dataHome,
    GDK_BACKEND: 'x11',
  };
  delete childEnv.WAYLAND_DISPLAY;
  let driverLog = '';
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: childEnv,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  live.add(driver).add(xvfb.child);
  driver.stdout.on('data', (d) => (driverLog += d));
  driver.stderr.on('data', (d) => (driverLog += d));
  const base = `http://127.0.0.1:${port}`;

  const cleanup = async () => {
    await stop(driver);
    await stop(xvfb.child);
    await audio.stop();
    live.delete(driver);
    live.delete(xvfb.child);
    live.delete(audio.process);
    // The web engine's helper processes may still be finishing a write into the data folder.
    if (ownHome) await rm(userHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };

  let session;
  try {
    for (let i = 0; ; i += 1) {
      try {
        await request(base, 'GET', '/status');
        break;
      } catch (error) {
        if (i > 100) throw error;
        await sleep(50);
      }
    }
    const created = await request(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args },
        },
      },
    });
    session = created.sessionId;
  } catch (error) {
    await cleanup();
    throw new Error(`${error.message}\n${driverLog}`, { cause: error });
  }

  const s = (method, route, body) => request(base, method, `/session/${session}${route}`, body);

  const app = {
    home: userHome,
    dataFolder: path.join(dataHome, 'lumora.desktop'),
    display: xvfb.display,
    audioPid: audio.process.pid,
    session,
    executeScript: (script, ...a) => s('POST', '/execute/sync', { script, args: a }),
    executeAsyncScript: (script, ...a) => s('POST', '/execute/async', { script, args: a }),
    // A bridge call from the current page: { value }, or { rejected } when refused or absent.
    invoke: (cmd, args = {}) =>
      s('POST', '/execute/async', {
        script: `const [cmd, args, done] = arguments;
          if (!window.__LUMORA__) return done({ rejected: "no bridge" });
          window.__LUMORA__.invoke(cmd, args).then(
            (value) => done({ value: value instanceof Uint8Array ? Array.from(value) : value }),
            (error) => done({ rejected: String(error) }));`,
        args: [cmd, args],
      }),
    el: elementRef, // an element as a script argument: executeScript('...', app.el(id))
    find: async (css) => (await s('POST', '/element', { using: 'css selector', value: css }))[ELEMENT],
    findAll: async (css) =>
      (await s('POST', '/elements', { using: 'css selector', value: css })).map((e) => e[ELEMENT]),
    click: (el) => s('POST', `/element/${el}/click`, {}),
    // WebDriver input actions, e.g. a key source's downs and ups (see keyboard.mjs).
    actions: (actions) => s('POST', '/actions', { actions }),
    text: (el) => s('GET', `/element/${el}/text`),
    switchToFrame: (el) =>
      s('POST', '/frame', {
        id: el === null ? null : typeof el === 'number' ? el : elementRef(el),
      }),
    windowRect: () => s('GET', '/window/rect'),
    setWindowRect: (rect) => s('POST', '/window/rect', rect),
    windowHandles: () => s('GET', '/window/handles'),
    switchToWindow: (handle) => s('POST', '/window', { handle }),
    newWindow: async () => (await s('POST', '/window/new', { type: 'window' })).handle,
    navigate: (url) => s('POST', '/url', { url }),
    url: () => s('GET', '/url'),
    // The driver's screenshot waits for the next paint, which a still page may never make; a
    // one-pixel spinning dot keeps paints coming while it is taken.
    async screenshot(file) {
      await app.executeScript(`const d = document.createElement('div'); d.id = 'lm-shot-tick';
        d.style = 'position:fixed;left:0;bottom:0;width:1px;height:1px';
        document.documentElement.appendChild(d);
        d.animate([{ transform: 'rotate(0)' }, { transform: 'rotate(360deg)' }], { duration: 1000, iterations: Infinity });`);
      try {
        const png = Buffer.from(await s('GET', '/screenshot'), 'base64');
        if (file) await writeFile(file, png);
        return png;
      } finally {
        await app.executeScript(`document.getElementById('lm-shot-tick')?.remove()`);
      }
    },
    // Polls a script until it returns something truthy; the last value is returned.
    async waitFor(script, { timeout = 10000, interval = 100 } = {}) {
      const end = Date.now() + timeout;
      for (;;) {
        const v = await app.executeScript(script);
        if (v) return v;
        if (Date.now() > end) throw new Error(`timed out waiting for: ${script}\n${await app.pageState()}`);
        await sleep(interval);
      }
    },
    // What the page showed and the client printed, for a failure's message.
    async pageState() {
      const page = await app
        .executeScript(
          `return location.href + ' (' + document.readyState + '): ' +
             (document.body ? document.body.innerText : '').replace(/\\s+/g, ' ').slice(0, 600)`,
        )
        .catch((error) => `no page: ${error.message}`);
      return `page: ${page}\nclient's last lines:\n${driverLog.slice(-2000)}`;
    },
    async windowLabels() {
      const env = { ...process.env, DISPLAY: xvfb.display };
      const tree = await run('xwininfo', ['-root', '-children'], env);
      const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]);
      const labels = [];
      for (const id of ids) {
        const prop = await run('xprop', ['-id', id, 'WM_WINDOW_ROLE', '_NET_WM_PID'], env);
        const role = /WM_WINDOW_ROLE\(STRING\) = "([^"]*)"/.exec(prop);
        const mapped = (await run('xwininfo', ['-id', id], env)).includes('IsViewable');
        if (role && mapped) labels.push(role[1]);
      }
      return labels.sort();
    },
    driverLog: () => driverLog,
    async quit() {
      try {
        await s('DELETE', '');
      } catch {
        // the client may be gone already
      }
      await cleanup();
    },
  };
  return app;
}
