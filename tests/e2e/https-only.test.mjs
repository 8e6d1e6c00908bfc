// Nothing the client loads goes out over plain http, whoever names the address: a channel's
// embedded player from the feed, a playlist's variants, keys and segments, a picture, a frame,
// a fetch, a beacon, a socket, an event stream, an auxiliary window.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer as createHttps } from 'node:https';
import { createServer as createTcp } from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { startDevserver } from '../support/devserver.mjs';
import { liveMember } from '../support/liveNetwork.mjs';
import { launchShell } from '../support/shell.mjs';
import { signIn } from '../support/signIn.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// Counts every connection, whatever it says.
function startListener() {
  const seen = [];
  const server = createTcp((socket) => {
    seen.push(Date.now());
    socket.destroy();
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, seen, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

// https playlists whose variant, key and segments are on the plain-http host.
function startPlaylists(plain) {
  const cert = path.join(repoRoot, 'build/dev-cert');
  const hits = [];
  const server = createHttps(
    { cert: readFileSync(path.join(cert, 'cert.pem')), key: readFileSync(path.join(cert, 'key.pem')) },
    (req, res) => {
      hits.push(req.url);
      res.writeHead(200, { 'content-type': 'application/vnd.apple.mpegurl', 'access-control-allow-origin': '*' });
      if (req.url === '/master.m3u8') {
        return res.end(`#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=284x160\n${plain}/variant.m3u8\n`);
      }
      res.end(
        `#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n` +
          `#EXT-X-KEY:METHOD=AES-128,URI="${plain}/key"\n#EXTINF:2.0,\n${plain}/segment0.ts\n#EXTINF:2.0,\n${plain}/segment1.ts\n`,
      );
    },
  );
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () =>
      resolve({ server, hits, origin: `https://localhost:${server.address().port}` }),
    );
  });
}

describe('plain http', () => {
  let server;
  let plain;
  let playlists;

  before(async () => {
    plain = await startListener();
    playlists = await startPlaylists(plain.origin);
    server = await startDevserver({ fixedPorts: true, seed: true });
  });

  after(async () => {
    plain?.server.close();
    playlists?.server.close();
    await server?.stop();
  });

  test('a listener on a plain-http host named by an embed, a playlist, a key, a picture and more sees no connection in 30 s', async () => {
    const member = await liveMember(server, 'plainembed');
    await server.admin('embed', member.slug, `${plain.origin}/cgi-bin/reboot?confirm=1`);
    const app = await launchShell();
    try {
      await signIn(
        app,
        server.accounts.find((a) => a.email === 'demo@lumora.test'),
      );
      await app.waitFor(`return !!document.querySelector('[data-slug="${member.slug}"]')`, { timeout: 20000 });
      const started = Date.now();
      // What a page, a player page or a hostile playlist could ask for.
      const tried = await app.executeScript(
        `const [plain, lists] = arguments;
         const add = (tag, props) => document.body.appendChild(Object.assign(document.createElement(tag), props));
         add('img', { src: plain + '/picture.png' });
         add('iframe', { src: plain + '/frame' });
         for (const list of ['/master.m3u8', '/keyed.m3u8']) add('video', { src: lists + list, muted: true, autoplay: true });
         add('video', { src: plain + '/direct.m3u8', muted: true, autoplay: true });
         fetch(plain + '/fetch').catch(() => {});
         const beacon = navigator.sendBeacon(plain + '/beacon', 'x');
         try { new WebSocket(plain.replace('http:', 'ws:') + '/socket'); } catch {}
         new EventSource(plain + '/events');
         return { beacon };`,
        plain.origin,
        playlists.origin,
      );
      // An auxiliary window can be neither opened on nor moved to a plain-http page.
      const refused = await app.invoke('openWebviewWindow', {
        options: { label: 'plain', url: `${plain.origin}/window` },
      });
      assert.match(refused.rejected ?? '', /url/, JSON.stringify(refused));
      await app.invoke('openWebviewWindow', { options: { label: 'aux', url: `${playlists.origin}/page` } });
      const handles = await app.windowHandles();
      await app.switchToWindow(handles.at(-1));
      await app.executeScript(`location.href = arguments[0]`, `${plain.origin}/moved`).catch(() => {});
      await app.switchToWindow(handles[0]);

      await sleep(30000 - (Date.now() - started));
      console.log(
        `plain-http listener: ${plain.seen.length} connections in 30 s; https playlist requests: ${playlists.hits.join(' ')}; beacon queued: ${tried.beacon}`,
      );
      // The players did read the https playlists that named the plain-http addresses.
      assert.ok(playlists.hits.includes('/master.m3u8'), playlists.hits.join(' '));
      assert.equal(
        await app.executeScript(`return document.querySelector('[data-slug="${member.slug}"] iframe')`),
        null,
      );
      assert.equal(plain.seen.length, 0);
    } finally {
      await app.quit();
      await server.admin('live', member.slug, 'off');
    }
  });
});
