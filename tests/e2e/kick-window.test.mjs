// The Kick sign-in window when Kick cannot be reached: the program's own error page with a
// retry (in the language the member chose) instead of the engine's bare line, and a page that crashes
// the web process as it loads is shown that page once, not reloaded in a loop.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { createServer as createTcp } from 'node:net';
import path from 'node:path';
import { describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { launchShell } from '../support/shell.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const cert = path.join(repoRoot, 'build/dev-cert');
const tls = { cert: readFileSync(path.join(cert, 'cert.pem')), key: readFileSync(path.join(cert, 'key.pem')) };

// A port with nothing listening on it (taken, then freed).
function closedPort() {
  return new Promise((resolve) => {
    const probe = createTcp();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The sign-in page, or a 302 to a file: address (which crashes WebKitGTK 2.50's web process).
function startKick(port = 0) {
  const hits = [];
  const server = createServer(tls, (req, res) => {
    hits.push(req.url);
    if (req.url.startsWith('/crash')) {
      res.writeHead(302, { location: 'file:///etc/hostname' });
      return res.end();
    }
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!doctype html><title>Kick</title><p id="signin">sign in</p>');
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve({ server, hits })));
}

async function inKickWindow(app, url, { follow = true } = {}) {
  await app.waitFor('return document.querySelectorAll(".flag-btn").length === 3');
  await app.invoke('openWebviewWindow', { options: { label: 'kick-oauth', url, title: 'Entrar com Kick' } });
  if (!follow) return;
  const main = await app.url();
  for (let i = 0; ; i += 1) {
    assert.ok(i < 50, 'the sign-in window opened');
    for (const handle of await app.windowHandles()) {
      await app.switchToWindow(handle);
      if ((await app.url()) !== main) return;
    }
    await sleep(100);
  }
}

describe('the Kick sign-in window', () => {
  for (const [lang, title, retry] of [
    ['Português', 'Não foi possível abrir a página da Kick', 'Tentar de novo'],
    ['English', 'The Kick page could not be opened', 'Try again'],
    ['Español', 'No se pudo abrir la página de Kick', 'Reintentar'],
  ]) {
    test(`Kick unreachable (${lang}): an error page with a retry that loads the page once Kick answers`, async () => {
      const port = await closedPort();
      const app = await launchShell();
      let kick;
      try {
        await app.waitFor('return document.querySelectorAll(".flag-btn").length === 3');
        await app.executeScript(`document.querySelector('.flag-btn[title="${lang}"]').click()`);
        await inKickWindow(app, `https://localhost:${port}/oauth/authorize`);
        await app.waitFor(`return document.getElementById('retry') !== null`, { timeout: 15000 });
        assert.equal(await app.executeScript(`return document.getElementById('title').textContent`), title);
        assert.equal(await app.executeScript(`return document.activeElement.textContent`), retry);
        assert.equal(
          await app.executeScript(`return document.getElementById('host').textContent`),
          `localhost:${port}`,
        );
        if (lang === 'Português') await app.screenshot(path.join(repoRoot, 'build', 'kick-window-unreachable.png'));

        kick = await startKick(port);
        await app.executeScript(`document.getElementById('retry').click()`).catch(() => undefined);
        await app.waitFor(`return document.getElementById('signin') !== null`, { timeout: 15000 });
        assert.deepEqual(kick.hits, ['/oauth/authorize']);
      } finally {
        await app.quit();
        kick?.server.close();
      }
    });
  }

  test('a page that crashes the web process as it loads is not loaded again and again', async () => {
    const kick = await startKick();
    const app = await launchShell();
    try {
      const { port } = kick.server.address();
      await inKickWindow(app, `https://localhost:${port}/crash`, { follow: false });
      await sleep(10000);
      const recoveries = app.driverLog().match(/^Lumora: the web process of window "kick-oauth" .*$/gm) ?? [];
      console.log(`crashing sign-in page: asked ${kick.hits.length}× in 10 s; recoveries: ${recoveries.length}`);
      assert.deepEqual(kick.hits, ['/crash']);
      assert.ok(recoveries.length <= 1, recoveries.join('\n'));
    } finally {
      await app.quit();
      kick.server.close();
    }
  });
});
