// Live tiles that keep playing in the real client through what a long session brings: quality
// changes on every tile, broadcasts that restart (a stream break with new timestamps), and a
// web process that hangs or dies (the shell brings the page back by itself).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile, readdir, readlink, realpath } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startDevserver } from '../support/devserver.mjs';
import {
  playedSoFar,
  sampleTiles,
  SEEDED_STREAMERS,
  segmentRequests,
  startPlayMeter,
  openLiveClient,
} from '../support/liveNetwork.mjs';
import { shellBinary } from '../support/shell.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SEEDED = SEEDED_STREAMERS;
const SLUGS = SEEDED.map((m) => m.slug);

/**
 * Waits until every tile of `slugs` plays: the same element's clock moved on by half a second
 * within one second. Answers the seconds it took and the last sample.
 */
async function waitAdvancing(app, slugs, { timeout, heights = null }) {
  const start = Date.now();
  for (;;) {
    const first = await sampleTiles(app);
    await sleep(1000);
    const second = await sampleTiles(app);
    const ok = slugs.every((slug) => {
      const a = first.find((t) => t.slug === slug);
      const b = second.find((t) => t.slug === slug);
      return a && b && a.id === b.id && b.time > a.time + 0.5 && (!heights || heights.includes(b.height));
    });
    if (ok) return { secs: (Date.now() - start) / 1000, tiles: second };
    if (Date.now() - start > timeout)
      assert.fail(`tiles not all advancing after ${timeout} ms: ${JSON.stringify(second)}`);
  }
}

const clickQuality = (app, quality) =>
  app.executeScript(
    `[...document.querySelectorAll('[data-pane="lives"] .mv-controls .col-btn')].find((x) => x.textContent === arguments[0]).click();`,
    quality,
  );

// ---- the client's processes -------------------------------------------------------------------

async function processes() {
  const out = [];
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const text = await readFile(`/proc/${name}/stat`, 'utf8');
      const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
      const comm = text.slice(text.indexOf('(') + 1, text.lastIndexOf(')'));
      out.push({ pid: Number(name), ppid: Number(fields[1]), comm, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // gone
    }
  }
  return out;
}

/** The client's web processes, busiest first. */
async function webProcesses(app) {
  const binary = await realpath(shellBinary());
  const all = await processes();
  let root = null;
  for (const p of all) {
    try {
      if ((await readlink(`/proc/${p.pid}/exe`)) !== binary) continue;
      const env = await readFile(`/proc/${p.pid}/environ`, 'utf8');
      if (env.split('\0').includes(`HOME=${app.home}`)) root = p.pid;
    } catch {
      // not ours
    }
  }
  assert.ok(root, 'client process found');
  const web = all.filter((p) => p.ppid === root && p.comm.startsWith('WebKitWebProces'));
  return web.sort((a, b) => b.ticks - a.ticks).map((p) => p.pid);
}

/** The web process that plays the main window's page: the busy one. */
async function mainWebProcess(app) {
  const [pid] = await webProcesses(app);
  assert.ok(pid, 'a web process under the client');
  return pid;
}

/** When the member's last heartbeat reached the club server (ms since the epoch), or 0. */
function lastBeat(server, email) {
  return new Promise((resolve, reject) => {
    execFile(
      'sqlite3',
      [
        path.join(server.dataDir, 'club.sqlite3'),
        `SELECT COALESCE(last_seen_ms, 0) FROM users WHERE email = '${email}';`,
      ],
      (err, out, stderr) => (err ? reject(new Error(stderr || err.message)) : resolve(Number(out.trim()))),
    );
  });
}

describe('live tiles through quality changes and a lost web process', () => {
  let server;
  let app;

  before(async () => {
    server = await startDevserver({ fixedPorts: true, seed: true });
    app = await openLiveClient(server);
    for (const m of SEEDED) await server.admin('presence', m.email, 'on');
    await waitAdvancing(app, SLUGS, { timeout: 40000 });
  });

  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  test('160p → 360p → auto → 160p: every tile plays on after each change, at the height chosen', async () => {
    for (const [quality, heights] of [
      ['360p', [360]],
      ['auto', [160, 360]],
      ['160p', [160]],
    ]) {
      const earlier = await sampleTiles(app);
      await clickQuality(app, quality);
      const { secs, tiles } = await waitAdvancing(app, SLUGS, { timeout: 10000, heights });
      const renewed = tiles.filter((t) => earlier.find((b) => b.slug === t.slug)?.id !== t.id).length;
      console.log(
        `${quality}: all tiles advancing ${secs.toFixed(1)} s after the change; ${renewed} players re-created`,
      );
    }
    const lines = await app.executeScript('return window.__hlsLines.splice(0)');
    for (const quality of ['360p', 'auto', '160p']) {
      assert.equal(
        lines.filter((l) => l.startsWith(`[hls] troca de qualidade → ${quality} = `)).length,
        3,
        lines.join('\n'),
      );
    }
  });

  // The web process is stopped (as a deadlock would leave it) or killed: the shell loads the
  // page anew in a fresh process, the stored session signs the member in, the tiles play and
  // the heartbeats go on. The driver's session ends with the page it drove, so all of it is
  // seen from the servers: the member's heartbeats, and every tile's channel asked for new
  // media segments (a playing tile fetches one every 2 s).
  for (const [name, signal] of [
    ['stopped', 'SIGSTOP'],
    ['killed', 'SIGKILL'],
  ]) {
    test(`web process ${name} → the page comes back by itself, signed in, playing, beating`, async () => {
      await app.quit();
      app = await openLiveClient(server);
      await waitAdvancing(app, SLUGS, { timeout: 40000 });
      const pid = await mainWebProcess(app);
      const lost = Date.now();
      process.kill(pid, signal);

      let beating = null;
      let playing = null;
      const last = await segmentRequests(server);
      const firstNew = Object.fromEntries(SLUGS.map((s) => [s, null]));
      while (beating === null || playing === null) {
        assert.ok(Date.now() - lost < 10000, `back within 10 s (heartbeats at ${beating} s, media at ${playing} s)`);
        await sleep(250);
        const t = (Date.now() - lost) / 1000;
        if (beating === null && (await lastBeat(server, 'demo@lumora.test')) > lost + 1000) beating = t;
        // Once the page is back, every tile asks for a segment and then for the next one.
        const now = await segmentRequests(server);
        for (const slug of SLUGS) {
          if (beating !== null && firstNew[slug] === null && now[slug] > last[slug]) firstNew[slug] = now[slug];
          last[slug] = now[slug];
        }
        if (beating !== null && SLUGS.every((s) => firstNew[s] !== null && last[s] > firstNew[s])) playing = t;
      }
      const recoveries = app.driverLog().match(/^Lumora: the web process of window "main" .*$/gm) ?? [];
      console.log(
        `${name}: heartbeats again after ${beating.toFixed(1)} s, every tile fetching media after ${playing.toFixed(1)} s`,
      );
      console.log(`  ${recoveries.join('\n  ')}`);
      assert.equal(recoveries.length, 1, 'one log line per recovery');
      assert.ok(!(await webProcesses(app)).includes(pid), 'the lost process is gone');
    });
  }
});

describe('live tiles joining broadcasts that restart', () => {
  let server;
  let app;

  before(async () => {
    // A restart every 8 s (4 segments): the 5-segment live window always holds one, so every
    // tile joins across a break and then plays through one every 8 s.
    server = await startDevserver({ fixedPorts: true, seed: true, breaks: 8 });
    app = await openLiveClient(server);
  });

  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  test('three tiles join across a break and play on through the next ones', async () => {
    for (const m of SEEDED) await server.admin('presence', m.email, 'on');
    const joined = await waitAdvancing(app, SLUGS, { timeout: 30000 });
    console.log(`joined: all tiles advancing after ${joined.secs.toFixed(1)} s`);

    // 32 s: four more breaks. Media time played per tile, added up over its elements.
    await startPlayMeter(app);
    await sleep(32000);
    const meter = await playedSoFar(app);
    const played = Object.fromEntries(SLUGS.map((s) => [s, meter[s] ?? 0]));
    const restarts = (await app.executeScript('return window.__hlsLines.splice(0)')).filter((l) =>
      l.startsWith('[hls] rebuilt: '),
    );
    console.log(`played over 32 s: ${JSON.stringify(played)}; players re-created: ${restarts.length}`);
    for (const slug of SLUGS) assert.ok(played[slug] > 24, `${slug} played ${played[slug].toFixed(1)} s of 32`);
    // Still playing at the end. A tile that stopped at the last break gets the stall watchdog's
    // time: 8 s without progress, then a new player's start at the live edge.
    const end = await waitAdvancing(app, SLUGS, { timeout: 20000 });
    const late = (await app.executeScript('return window.__hlsLines.splice(0)')).filter((l) =>
      l.startsWith('[hls] rebuilt: '),
    );
    console.log(
      `all advancing at the end after ${end.secs.toFixed(1)} s; players re-created meanwhile: ${late.length}`,
    );
  });
});
