// The shell's foundation: start-up with a fresh user, the main window, the language kept
// across a restart, and the bridge refused to everything but the main window's own pages.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launchShell } from '../support/shell.mjs';
import { pageReady } from '../support/waits.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const OPERATIONS = [
  'startRequest',
  'sendRequest',
  'readBodyChunk',
  'cancelRequest',
  'cancelBody',
  'closeHandle',
  'listWindows',
  'closeWindow',
  'openWebviewWindow',
  'openExternal',
  'exitApp',
  'restartApp',
];

// A remote site on localhost, with the dev certificate the client pins for that host.
function startRemote() {
  const cert = path.join(repoRoot, 'build/dev-cert');
  const server = createServer(
    {
      cert: readFileSync(path.join(cert, 'cert.pem')),
      key: readFileSync(path.join(cert, 'key.pem')),
    },
    (req, res) => {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><title>remote</title><p id="remote">remote page</p>');
    },
  );
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `https://localhost:${server.address().port}/` }));
  });
}

// Every operation, called from the current document; each answer as { value } or { rejected }.
async function callEverything(app) {
  const answers = {};
  for (const op of OPERATIONS) answers[op] = await app.invoke(op, op === 'exitApp' ? { code: 0 } : {});
  return answers;
}

describe('shell foundation', () => {
  let remote;
  before(async () => {
    remote = await startRemote();
  });
  after(() => remote.server.close());

  test('a fresh user starts: data folder, 1100x720 main window, the page; Spanish survives a restart', async () => {
    const home = await mkdtemp(path.join(tmpdir(), 'lumora-home-'));
    const app = await launchShell({ home });
    let again;
    try {
      assert.equal(existsSync(app.dataFolder), true, 'data folder created');
      // The session token and the cookie jar live here: this user's alone.
      assert.equal(statSync(app.dataFolder).mode & 0o777, 0o700, 'data folder mode');
      assert.deepEqual(await app.windowLabels(), ['main']);
      const rect = await app.windowRect();
      assert.deepEqual([rect.width, rect.height], [1100, 720]);
      assert.equal(await app.url(), 'lumora://app/index.html');
      await pageReady(app);
      // The services start while the page loads; the jar is there before the page can call.
      assert.equal(statSync(path.join(app.dataFolder, '.cookies')).mode & 0o777, 0o600, '.cookies mode');
      assert.equal(await app.executeScript('return typeof window.__LUMORA__.invoke'), 'function');

      const before = await app.executeScript('return document.body.innerText');
      const flags = await app.findAll('.flag-btn');
      const titles = await Promise.all(flags.map((f) => app.executeScript('return arguments[0].title', app.el(f))));
      await app.click(flags[titles.indexOf('Español')]);
      await app.waitFor('return document.documentElement.lang.toLowerCase().startsWith("es")');
      assert.equal(await app.executeScript('return localStorage.getItem("lm_lang")'), 'es');
      assert.notEqual(await app.executeScript('return document.body.innerText'), before);

      // Not smaller than 880x560.
      const shrunk = await app.setWindowRect({ width: 500, height: 400 });
      assert.ok(shrunk.width >= 880 && shrunk.height >= 560, JSON.stringify(shrunk));

      await app.quit();
      again = await launchShell({ home });
      await pageReady(again);
      assert.match(await again.executeScript('return document.documentElement.lang'), /^es/i);
      assert.equal(await again.executeScript('return document.querySelector(".flag-btn.on").title'), 'Español');
    } finally {
      await app.quit();
      if (again) await again.quit();
      await rm(home, { recursive: true, force: true });
    }
  });

  test('the bridge answers the main page and refuses frames, other windows and pages navigated away', async () => {
    const app = await launchShell();
    try {
      // The main page: the built-in closeHandle answers; bytes and unknown names behave.
      assert.deepEqual(await app.invoke('closeHandle', { rid: 99 }), {
        value: null,
      });
      assert.match((await app.invoke('noSuchOperation')).rejected, /unknown native operation/);
      assert.match((await app.invoke('closeHandle', { rid: 'x' })).rejected, /rid/);

      // A cross-origin frame inside the main window: no bridge, no handler, no way up.
      for (const src of [remote.url, 'data:text/html,<p>frame</p>']) {
        await app.executeAsyncScript(
          `const [src, done] = arguments;
           const f = document.createElement('iframe');
           f.src = src; f.onload = () => done(true); document.body.appendChild(f);`,
          src,
        );
        await app.switchToFrame(await app.find(`iframe[src="${src}"]`));
        const answers = await callEverything(app);
        for (const op of OPERATIONS) assert.equal(answers[op].rejected, 'no bridge', `${src}: ${op}`);
        const reach = await app.executeScript(`
          let up; try { up = typeof parent.__LUMORA__; } catch (e) { up = 'blocked'; }
          return { up, handler: typeof window.webkit?.messageHandlers?.lumora };`);
        assert.deepEqual(reach, { up: 'blocked', handler: 'undefined' }, src);
        await app.switchToFrame(null);
      }

      // Another window showing the app's own page: the bridge is there, every call refused.
      const main = (await app.windowHandles())[0];
      const other = await app.newWindow();
      await app.switchToWindow(other);
      await app.navigate('lumora://app/index.html');
      assert.equal((await app.windowLabels()).length, 2);
      const fromOther = await callEverything(app);
      for (const op of OPERATIONS) assert.match(fromOther[op].rejected, /not allowed from the window/, op);

      // A window navigated to a remote page (the main window refuses to go): nothing reaches
      // the shell.
      await app.navigate(remote.url);
      await app.waitFor('return document.getElementById("remote") !== null');
      const fromRemote = await callEverything(app);
      for (const op of OPERATIONS) assert.equal(fromRemote[op].rejected, 'no bridge', op);
      assert.equal(await app.executeScript('return typeof window.webkit?.messageHandlers?.lumora'), 'undefined');
      await app.switchToWindow(main);
    } finally {
      await app.quit();
    }
  });
});
