// Where the shell's windows may go and what they may keep: the main window stays on the app's
// own pages (a link the user clicks goes to the system browser instead), no window saves a
// download, an embedded player page can neither move the app's window nor download, and no
// other origin can frame the app's pages.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { readdir, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:https';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { homeWithRecorder } from '../support/linkRecorder.mjs';
import { launchShell } from '../support/shell.mjs';
import { until } from '../support/until.mjs';
import { pageReady } from '../support/waits.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// The stream tile's frame sandbox (ui/live/embedFrame.ts).
const EMBED_SANDBOX = 'allow-scripts allow-same-origin';
const PAYLOAD = 'lumora-download-payload';

// An embedded page that tries everything a hostile player page could: move the top window,
// open a popup, download through a link and by navigating itself to a file.
const hostileEmbed = `<!doctype html><title>embed</title><script>
  const tried = [];
  try { top.location.href = location.origin + '/?moved-by-embed'; tried.push('top'); } catch (e) { tried.push('top refused'); }
  try { tried.push(window.open(location.origin + '/?popup') ? 'popup' : 'popup refused'); } catch (e) { tried.push('popup refused'); }
  addEventListener('load', () => {
    const a = document.createElement('a');
    a.href = '/file.bin'; a.download = 'link.bin'; document.body.append(a); a.click();
    setTimeout(() => { location.href = '/raw.bin'; }, 300);
  });
</script><p id="embed">embed</p>`;

// A remote site on localhost with the dev certificate the client pins for that host; it
// records the paths asked of it.
function startRemote() {
  const cert = path.join(repoRoot, 'build/dev-cert');
  const hits = [];
  const server = createServer(
    { cert: readFileSync(path.join(cert, 'cert.pem')), key: readFileSync(path.join(cert, 'key.pem')) },
    (req, res) => {
      hits.push(req.url);
      const [route] = req.url.split('?');
      if (route === '/file.bin') {
        res.writeHead(200, { 'content-type': 'text/plain', 'content-disposition': 'attachment; filename="file.bin"' });
        return res.end(PAYLOAD);
      }
      if (route === '/raw.bin') {
        res.writeHead(200, { 'content-type': 'application/octet-stream' });
        return res.end(PAYLOAD);
      }
      if (route === '/embed') {
        res.writeHead(200, { 'content-type': 'text/html' });
        return res.end(hostileEmbed);
      }
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><title>remote</title><p id="remote">remote page</p>');
    },
  );
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, hits, url: `https://localhost:${server.address().port}/` }));
  });
}

const opened = async (record) =>
  existsSync(record) ? (await readFile(record, 'utf8')).split('\n').filter(Boolean) : [];

// Every file under the home that holds the download's bytes (partial downloads included).
async function downloadedFiles(home) {
  const found = [];
  for (const entry of await readdir(home, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    if (/^(file|link|raw)\b.*\.bin|\.download$/.test(entry.name)) found.push(file);
    else if (entry.name !== 'opened.txt' && !file.includes('lumora.desktop') && !file.includes('.cache')) {
      const text = await readFile(file, 'latin1').catch(() => '');
      if (text.includes(PAYLOAD)) found.push(file);
    }
  }
  return found;
}

async function addFrame(app, src, sandbox) {
  await app.executeAsyncScript(
    `const [src, sandbox, done] = arguments;
     const f = document.createElement('iframe');
     if (sandbox !== null) f.setAttribute('sandbox', sandbox);
     f.src = src; f.onload = () => done(true); document.body.appendChild(f);
     setTimeout(() => done(false), 5000);`,
    src,
    sandbox,
  );
}

describe('shell hardening', () => {
  let remote;
  before(async () => {
    remote = await startRemote();
  });
  after(() => remote.server.close());

  test('the main window stays on the app: a script navigation is refused, a clicked link goes to the system browser', async () => {
    const { home, record } = await homeWithRecorder();
    const app = await launchShell({ home });
    try {
      await pageReady(app);
      await app.executeScript(`location.href = ${JSON.stringify(remote.url + '?scripted')}`);
      await sleep(1500);
      assert.equal(await app.url(), 'lumora://app/index.html');
      assert.equal(await app.executeScript('return document.getElementById("remote")'), null);
      // Refused before its request left: the remote host never heard of it.
      assert.ok(!remote.hits.some((h) => h.includes('scripted')), remote.hits.join(' '));
      // The page is the one it was, bridge and all.
      assert.deepEqual(await app.invoke('closeHandle', { rid: 1 }), { value: null });

      // An ordinary link (no target, no modifier): the link-click script lets it through, the
      // window refuses it and the opener's rules hand it to the system browser.
      await app.executeScript(
        `const a = document.createElement('a'); a.id = 'out'; a.textContent = 'out';
         a.href = ${JSON.stringify(remote.url + '?clicked')}; document.body.prepend(a);`,
      );
      await app.click(await app.find('#out'));
      await until(async () => (await opened(record)).length > 0, 'the recording handler');
      assert.deepEqual(await opened(record), [remote.url + '?clicked']);
      assert.equal(await app.url(), 'lumora://app/index.html');
      // The clicked link was refused before its request too.
      assert.ok(!remote.hits.some((h) => h.includes('clicked')), remote.hits.join(' '));
    } finally {
      await app.quit();
      await rm(home, { recursive: true, force: true });
    }
  });

  test('an embedded page can neither navigate the app window, open a window nor download', async () => {
    const { home, record } = await homeWithRecorder();
    const app = await launchShell({ home });
    try {
      await pageReady(app);
      // As the stream tile embeds a player page, and once more without the sandbox: the window's
      // own rules hold even for a frame that is not sandboxed.
      for (const sandbox of [EMBED_SANDBOX, null]) {
        remote.hits.length = 0;
        await addFrame(app, remote.url + 'embed', sandbox);
        await until(() => remote.hits.some((h) => h.startsWith('/raw.bin')), 'the embed to reach for a file');
        await sleep(1500);
        assert.equal(await app.url(), 'lumora://app/index.html', `sandbox ${sandbox}`);
        assert.deepEqual(await app.windowLabels(), ['main'], `sandbox ${sandbox}`);
        assert.deepEqual(await downloadedFiles(home), [], `sandbox ${sandbox}`);
        assert.deepEqual(await opened(record), [], `sandbox ${sandbox}`);
        assert.ok(!remote.hits.some((h) => h.includes('moved-by-embed')), remote.hits.join(' '));
        assert.deepEqual(await app.invoke('closeHandle', { rid: 1 }), { value: null });
      }
    } finally {
      await app.quit();
      await rm(home, { recursive: true, force: true });
    }
  });

  test('another window saves no download, and a remote page cannot frame the app', async () => {
    const app = await launchShell();
    try {
      await pageReady(app);
      const other = await app.newWindow();
      await app.switchToWindow(other);
      await app.navigate(remote.url);
      await app.waitFor('return document.getElementById("remote") !== null');

      // The engine refuses a frame of the app's pages outright (no document is made for it);
      // a frame of a web page beside it is made as usual.
      await app.executeScript(`const f = document.createElement('iframe');
        f.src = 'lumora://app/index.html'; document.body.appendChild(f);`);
      await sleep(1000);
      assert.equal(await app.executeScript('return window.frames.length'), 0);
      await addFrame(app, remote.url + '?framed', null);
      assert.equal(await app.executeScript('return window.frames.length'), 1);

      remote.hits.length = 0;
      await app.executeScript(`location.href = '/file.bin'`);
      await until(() => remote.hits.includes('/file.bin'), 'the download request');
      await app.executeScript(`location.href = '/raw.bin'`).catch(() => undefined);
      await until(() => remote.hits.includes('/raw.bin'), 'the second download request');
      await sleep(1500);
      assert.deepEqual(await downloadedFiles(app.home), []);
    } finally {
      await app.quit();
    }
  });
});
