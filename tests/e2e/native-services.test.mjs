// Native services in the real client: the page's nativeFetch against the Kick stand-in, the
// link-click script handing links to the desktop's handler, auxiliary windows, restart.
import assert from 'node:assert/strict';
import { readdir, readFile, readlink, rm, stat } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { startDevserver } from '../support/devserver.mjs';
import { homeWithRecorder } from '../support/linkRecorder.mjs';
import { launchShell, shellBinary } from '../support/shell.mjs';
import { until } from '../support/until.mjs';
import { pageReady } from '../support/waits.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(repoRoot, process.env.LUMORA_BUILD_DIR ?? 'build/dev');

// The compiled-in page's nativeFetch chunk, by the name the page build gave it.
async function nativeFetchChunk() {
  const files = await readdir(path.join(buildDir, 'page', 'assets'));
  const chunk = files.find((f) => /^nativeFetch-.*\.js$/.test(f));
  assert.ok(chunk, 'the page build has a nativeFetch chunk');
  return `/assets/${chunk}`;
}

const opened = async (record) =>
  existsSync(record) ? (await readFile(record, 'utf8')).split('\n').filter(Boolean) : [];

// Processes running the client binary: pid and arguments (without the program path).
async function clientProcesses() {
  const binary = path.resolve(shellBinary());
  const found = [];
  for (const pid of await readdir('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if ((await readlink(`/proc/${pid}/exe`)) !== binary) continue;
      const argv = (await readFile(`/proc/${pid}/cmdline`, 'utf8')).split('\0').slice(0, -1);
      found.push({ pid: Number(pid), args: argv.slice(1) });
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

describe('native services', () => {
  let devserver;
  before(async () => {
    devserver = await startDevserver({ fixedPorts: true });
  });
  after(async () => {
    await devserver?.stop();
  });

  test('nativeFetch reaches the Kick stand-in and is refused for the club host', async () => {
    const app = await launchShell();
    try {
      await pageReady(app);
      const chunk = await nativeFetchChunk();
      const result = await app.executeAsyncScript(
        `const [chunk, kick, club, done] = arguments;
         const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ failed: String(e && e.message ? e.message : e) }));
         import(chunk).then(async ({ nativeFetch }) => {
           const kickAnswer = await settle(nativeFetch(kick + '/api/v2/channels/nobody-here').then(async (r) =>
             ({ status: r.status, url: r.url, type: r.headers.get('content-type'), body: await r.text() })));
           const clubAnswer = await settle(nativeFetch(club + '/api/me'));
           const aborted = new AbortController();
           aborted.abort();
           const abortAnswer = await settle(nativeFetch(kick + '/', { signal: aborted.signal }));
           done({ kickAnswer, clubAnswer, abortAnswer });
         }, (e) => done({ importFailed: String(e) }));`,
        chunk,
        devserver.kickUrl,
        devserver.clubUrl,
      );
      assert.equal(result.importFailed, undefined);
      assert.ok(result.kickAnswer.ok, JSON.stringify(result.kickAnswer));
      assert.equal(result.kickAnswer.ok.url, `${devserver.kickUrl}/api/v2/channels/nobody-here`);
      assert.ok([200, 404].includes(result.kickAnswer.ok.status));
      assert.deepEqual(result.clubAnswer, {
        failed: `url not allowed on the configured scope: ${devserver.clubUrl}/api/me`,
      });
      assert.deepEqual(result.abortAnswer, { failed: 'Request cancelled' });
    } finally {
      await app.quit();
    }
  });

  test('a large body comes whole through the address its web view serves once', async () => {
    const app = await launchShell();
    try {
      await pageReady(app);
      const chunk = await nativeFetchChunk();
      const result = await app.executeAsyncScript(
        `const [chunk, kick, done] = arguments;
         const blob = (n) => kick + '/_devserver/blob?bytes=' + n + '&r=' + Math.random();
         const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ failed: String(e && e.message ? e.message : e) }));
         const same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
         const invoke = (cmd, args) => window.__LUMORA__.invoke(cmd, args);
         const head = async (url) => {
           const rid = await invoke('startRequest', { method: 'GET', url, headers: [], data: null });
           return invoke('sendRequest', { rid });
         };
         import(chunk).then(async ({ nativeFetch }) => {
           const url = blob(3 << 20);
           const own = new Uint8Array(await (await fetch(url, { cache: 'no-store' })).arrayBuffer());
           const native = new Uint8Array(await (await nativeFetch(url)).arrayBuffer());

           const served = await head(blob(1 << 20));
           const first = await settle(fetch(served.body).then((r) => r.arrayBuffer()).then((b) => b.byteLength));
           const again = await settle(fetch(served.body).then((r) => r.arrayBuffer()));
           const released = await head(blob(1 << 20));
           await invoke('cancelBody', { rid: released.rid });
           const afterRelease = await settle(fetch(released.body).then((r) => r.arrayBuffer()));
           const small = await head(blob(1024));

           const controller = new AbortController();
           const big = await nativeFetch(blob(32 << 20), { signal: controller.signal });
           const reader = big.body.getReader();
           const firstRead = await reader.read();
           controller.abort();
           const aborted = await settle(reader.read());
           done({ same: same(own, native), size: native.length, address: served.body, first, again,
                  afterRelease, small: 'body' in small, firstRead: firstRead.value.length > 0, aborted });
         }, (e) => done({ failed: String(e) }));`,
        chunk,
        devserver.kickUrl,
      );
      assert.equal(result.failed, undefined, result.failed);
      assert.ok(result.same, 'nativeFetch gave the bytes the page fetch gave');
      assert.equal(result.size, 3 << 20);
      assert.match(result.address, /^lumora:\/\/app\/\.body\/[0-9a-f]{32}$/);
      assert.deepEqual(result.first, { ok: 1 << 20 });
      assert.ok(result.again.failed, 'an address serves once');
      assert.ok(result.afterRelease.failed, 'a released body is gone from its address');
      assert.equal(result.small, false, 'a small body comes as chunk answers');
      assert.ok(result.firstRead);
      assert.deepEqual(result.aborted, { failed: 'Request cancelled' });
    } finally {
      await app.quit();
    }
  });

  test('a redirect off the Kick host fails and nothing of the other host is kept', async () => {
    const home = await mkdtemp(path.join(tmpdir(), 'lumora-home-'));
    const app = await launchShell({ home });
    let running = true;
    const cookieFile = path.join(app.dataFolder, '.cookies');
    const cookieNames = async () =>
      JSON.parse((await readFile(cookieFile, 'utf8')) || '[]').map((c) => c.raw_cookie.split('=')[0]);
    try {
      await pageReady(app);
      const chunk = await nativeFetchChunk();
      // The same stand-in reached by another host name: it would answer, and set "away".
      const otherHost = devserver.kickUrl.replace('//localhost:', '//127.0.0.1:');
      assert.notEqual(otherHost, devserver.kickUrl);
      const away = `${otherHost}/_devserver/redirect?cookie=away&to=/`;
      const offHost = `${devserver.kickUrl}/_devserver/redirect?cookie=kick_hop&to=${encodeURIComponent(away)}`;
      const onHost = `${devserver.kickUrl}/_devserver/redirect?cookie=kick_hop&to=/api/v2/channels/nobody-here`;
      const result = await app.executeAsyncScript(
        `const [chunk, offHost, onHost, done] = arguments;
         const settle = (p) => p.then((r) => ({ status: r.status, url: r.url }), (e) => ({ failed: String(e && e.message ? e.message : e) }));
         import(chunk).then(async ({ nativeFetch }) => {
           done({ off: await settle(nativeFetch(offHost)), on: await settle(nativeFetch(onHost)) });
         }, (e) => done({ importFailed: String(e) }));`,
        chunk,
        offHost,
        onHost,
      );
      assert.equal(result.importFailed, undefined);
      assert.deepEqual(result.off, {
        failed: `error following redirect for url (${offHost}): url not allowed on the configured scope: ${away}`,
      });
      assert.equal(result.on.url, `${devserver.kickUrl}/api/v2/channels/nobody-here`);

      // The Kick host's own cookie is saved; the other host's never arrived.
      await until(async () => (await cookieNames()).includes('kick_hop'), 'the cookie save');
      await app.quit(); // the final save
      running = false;
      const cookies = JSON.parse(await readFile(cookieFile, 'utf8'));
      assert.deepEqual(
        cookies.map((c) => [c.raw_cookie.split('=')[0], c.domain]),
        [['kick_hop', { HostOnly: 'localhost' }]],
      );
      // The data folder and the cookie file are this user's alone.
      assert.equal((await stat(app.dataFolder)).mode & 0o777, 0o700);
      assert.equal((await stat(cookieFile)).mode & 0o777, 0o600);
    } finally {
      if (running) await app.quit();
      await rm(home, { recursive: true, force: true });
    }
  });

  test('a target "_blank" link goes to the desktop handler; middle- and Alt-clicks do not', async () => {
    const { home, record } = await homeWithRecorder();
    const app = await launchShell({ home });
    try {
      await pageReady(app);
      await app.executeScript(`
        window.__clicks = [];
        // Registered after the link-click script: sees whether it took the click, and keeps
        // the web view from acting on the ones it left alone.
        window.addEventListener('click', (e) => { window.__clicks.push(e.defaultPrevented); e.preventDefault(); });
        for (const [id, href] of [['ignored', 'https://example.test/ignored'], ['taken', 'https://example.test/channel']]) {
          const a = document.createElement('a');
          a.id = id; a.href = href; a.target = '_blank'; a.textContent = id;
          a.style = 'display:block;position:fixed;top:' + (id === 'taken' ? 40 : 10) + 'px;left:10px;z-index:99999';
          document.body.appendChild(a);
        }`);
      await app.executeScript(`
        const a = document.getElementById('ignored');
        a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 1 }));
        a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, altKey: true }));
        a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, metaKey: true }));`);
      await app.click(await app.find('#taken'));
      await until(async () => (await opened(record)).length > 0, 'the recording handler');
      assert.deepEqual(await opened(record), ['https://example.test/channel']);
      assert.deepEqual(await app.executeScript('return window.__clicks'), [false, false, false, true]);
    } finally {
      await app.quit();
    }
  });

  test('a second window with a used label fails; after closing the first it opens', async () => {
    const app = await launchShell();
    try {
      await pageReady(app);
      const options = {
        label: 'kick-oauth',
        url: `${devserver.kickUrl}/oauth/authorize`,
        title: 'Kick',
        width: 500,
        height: 700,
      };
      assert.deepEqual(await app.invoke('openWebviewWindow', { options }), {
        value: null,
      });
      const second = await app.invoke('openWebviewWindow', { options });
      assert.match(second.rejected, /already exists/);
      assert.deepEqual((await app.invoke('listWindows')).value.sort(), ['kick-oauth', 'main']);
      assert.match(
        (
          await app.invoke('openWebviewWindow', {
            options: { label: 'bad label' },
          })
        ).rejected,
        /letters, digits/,
      );
      assert.deepEqual(await app.invoke('closeWindow', { label: 'kick-oauth' }), { value: null });
      assert.deepEqual((await app.invoke('listWindows')).value, ['main']);
      assert.deepEqual(await app.invoke('openWebviewWindow', { options }), {
        value: null,
      });
      assert.deepEqual((await app.invoke('listWindows')).value.sort(), ['kick-oauth', 'main']);
    } finally {
      await app.quit();
    }
  });

  test('restart comes back with the same arguments', async () => {
    const args = ['--lumora-test-marker', 'two words'];
    const app = await launchShell({ args });
    let restarted;
    try {
      await pageReady(app);
      const before = (await clientProcesses()).filter((p) => p.args.includes('--lumora-test-marker'));
      assert.equal(before.length, 1);
      // Asked after the script has answered: the client ends right away.
      await app.executeScript("setTimeout(() => window.__LUMORA__.invoke('restartApp', {}), 100); return 1");
      restarted = await until(async () => {
        const now = await clientProcesses();
        return now.find((p) => p.pid !== before[0].pid && p.args.includes('--lumora-test-marker'));
      }, 'the restarted client');
      assert.deepEqual(restarted.args, args);
      await until(async () => !(await clientProcesses()).some((p) => p.pid === before[0].pid), 'the old client to end');
    } finally {
      if (restarted) process.kill(restarted.pid, 'SIGTERM');
      await app.quit();
    }
  });
});
