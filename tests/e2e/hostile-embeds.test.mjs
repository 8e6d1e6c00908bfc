// A channel whose embedded player page is hostile: it spins (`for (;;) {}`) or crashes the web
// process (a redirect to a file: address). The member's client keeps beating and playing the
// other tiles, reloads its page at most once, and does not frame that page again.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { startDevserver } from '../support/devserver.mjs';
import { liveMember, SEEDED_STREAMERS, segmentRequests } from '../support/liveNetwork.mjs';
import { launchShell } from '../support/shell.mjs';
import { signIn } from '../support/signIn.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SLUGS = SEEDED_STREAMERS.map((m) => m.slug);
const WATCH_MS = 60000;

// The hostile player pages, on localhost with the dev certificate the client pins there.
function startHostile() {
  const cert = path.join(repoRoot, 'build/dev-cert');
  const hits = [];
  const server = createServer(
    { cert: readFileSync(path.join(cert, 'cert.pem')), key: readFileSync(path.join(cert, 'key.pem')) },
    (req, res) => {
      hits.push(req.url.split('?')[0]);
      if (req.url.startsWith('/crash')) {
        res.writeHead(302, { location: 'file:///etc/hostname' });
        return res.end();
      }
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><title>player</title><script>for (;;) {}</script>');
    },
  );
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, hits, url: `https://localhost:${server.address().port}` }));
  });
}

/** Every heartbeat of the member the club records from now on, as its clock read it (ms). */
function watchHeartbeats(server, email) {
  const beats = [];
  const since = Date.now();
  let stop = false;
  const db = path.join(server.dataDir, 'club.sqlite3');
  const read = () =>
    new Promise((resolve) => {
      execFile('sqlite3', [db, `SELECT COALESCE(last_seen_ms, 0) FROM users WHERE email = '${email}';`], (err, out) =>
        resolve(err ? 0 : Number(out.trim())),
      );
    });
  const done = (async () => {
    while (!stop) {
      const seen = await read();
      if (seen >= since && seen !== beats.at(-1)) beats.push(seen);
      await sleep(200);
    }
  })();
  return {
    beats,
    async end() {
      stop = true;
      await done;
      return beats;
    },
  };
}

const gaps = (beats) => beats.slice(1).map((t, i) => (t - beats[i]) / 1000);

describe('a hostile embedded player page', () => {
  let server;
  let hostile;

  before(async () => {
    hostile = await startHostile();
    server = await startDevserver({ fixedPorts: true, seed: true });
    for (const m of SEEDED_STREAMERS) await server.admin('presence', m.email, 'on');
  });

  after(async () => {
    hostile?.server.close();
    await server?.stop();
  });

  for (const [name, route] of [
    ['spins', '/spin'],
    ['crashes the web process', '/crash'],
  ]) {
    test(`that ${name}: heartbeats every 5 s, the other tiles play, the page is not framed again`, async () => {
      const slug = `hostile_${route.slice(1)}`;
      const member = await liveMember(server, slug);
      await server.admin('embed', slug, hostile.url + route);
      hostile.hits.length = 0;
      const app = await launchShell();
      try {
        const heartbeats = watchHeartbeats(server, 'demo@lumora.test');
        const started = Date.now();
        await signIn(
          app,
          server.accounts.find((a) => a.email === 'demo@lumora.test'),
        );
        await sleep(WATCH_MS - 10000);
        const before10 = await segmentRequests(server);
        await sleep(10000);
        const after10 = await segmentRequests(server);
        const beats = await heartbeats.end();
        const recoveries = app.driverLog().match(/^Lumora: the web process of window "main" .*$/gm) ?? [];
        const keptOut = app.driverLog().match(/^Lumora: a frame of window "main" .*$/gm) ?? [];
        const intervals = gaps(beats);
        console.log(
          `${name}: ${beats.length} heartbeats in ${((Date.now() - started) / 1000).toFixed(0)} s, intervals ${intervals.map((g) => g.toFixed(1)).join(' ')} s`,
        );
        console.log(`  page reloads: ${recoveries.length}; hostile page asked ${hostile.hits.length}×`);
        console.log(`  ${[...recoveries, ...keptOut].join('\n  ')}`);
        const segments = Object.fromEntries(SLUGS.map((s) => [s, (after10[s] ?? 0) - (before10[s] ?? 0)]));
        console.log(`  media segments fetched per tile over the last 10 s: ${JSON.stringify(segments)}`);

        assert.ok(beats.length >= 11, `heartbeats: ${beats.length}`);
        // Every interval within 5 ± 1 s; across the one reload a page loaded anew beats at once.
        const reloadSpan = recoveries.length === 1 ? 1 : 0;
        assert.ok(
          intervals.every((g) => g <= 6),
          `no gap over 6 s: ${intervals}`,
        );
        assert.ok(intervals.filter((g) => g < 4).length <= reloadSpan, `intervals: ${intervals}`);
        assert.ok(recoveries.length <= 1, recoveries.join('\n'));
        assert.equal(keptOut.length, 1, keptOut.join('\n'));
        // Framed once, never brought back.
        assert.equal(hostile.hits.filter((h) => h === route).length, 1, hostile.hits.join(' '));
        for (const s of SLUGS) assert.ok(segments[s] >= 3, `${s} fetched ${segments[s]} segments in 10 s`);
      } finally {
        await app.quit();
        await server.admin('live', member.slug, 'off');
      }
    });
  }
});
