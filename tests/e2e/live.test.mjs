// The live network viewer in the real client: members who go live open as background tiles
// that really play (the video's clock advances), through reorders, reload-all, sound and tab
// changes; a member who leaves loses the tile. Then: does every tile start?
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { startDevserver } from '../support/devserver.mjs';
import { channelRequests, keepHlsLines, liveMember, orderChannels, SEEDED_STREAMERS } from '../support/liveNetwork.mjs';
import { launchShell } from '../support/shell.mjs';
import { signIn } from '../support/signIn.mjs';
import { until } from '../support/until.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(repoRoot, process.env.LUMORA_BUILD_DIR ?? 'build/dev');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Seeded members whose channels are live; the feed lists them once they are online. Slugs of
// even length come with a playbackUrl in the feed, the others go through the resolver.
const SEEDED = SEEDED_STREAMERS;

// Every tile of the lives pane; videos carry a mark set by the test to tell them apart.
// `played` is how far a video's clock moved since it first left 0: a live player jumps to the
// live edge (seconds in) before it plays, so the clock's value alone proves nothing.
const TILES = `window.__firstTime ??= new WeakMap();
return [...document.querySelectorAll('[data-pane="lives"] .mv-card')].map((card) => {
  const v = card.querySelector('video');
  if (v && v.currentTime > 0 && !window.__firstTime.has(v)) window.__firstTime.set(v, v.currentTime);
  return { slug: card.dataset.slug, order: card.style.order, frame: !!card.querySelector('iframe'),
    time: v ? v.currentTime : null, played: v && window.__firstTime.has(v) ? v.currentTime - window.__firstTime.get(v) : 0,
    height: v ? v.videoHeight : null, muted: v ? v.muted : null, mark: v ? (v.__mark ?? null) : null };
});`;

const tiles = (app) => app.executeScript(TILES);

/** Waits until every tile of `slugs` (and no other) plays: its clock moved on by a second. */
async function waitPlaying(app, slugs, { timeout = 25000 } = {}) {
  const want = [...slugs].sort().join(',');
  const end = Date.now() + timeout;
  for (;;) {
    const now = await tiles(app);
    const shown = now
      .map((t) => t.slug)
      .sort()
      .join(',');
    if (shown === want && now.every((t) => t.played > 1)) return now;
    if (Date.now() > end) assert.fail(`tiles not all playing: ${JSON.stringify(now)}`);
    await sleep(250);
  }
}

/**
 * Every tile's clock moves on over two seconds. A tile that sat still gets the stall watchdog's
 * time to rebuild it (8 s, then its start): it must be playing again by then, and the rebuild
 * is reported with the player's lines.
 */
async function assertAdvancing(app, label) {
  const first = await tiles(app);
  await sleep(2000);
  const second = await tiles(app);
  for (const t of second) {
    const before = first.find((f) => f.slug === t.slug);
    if (before && t.time > before.time + 0.5) continue;
    const playingAgain = async () => {
      const x = (await tiles(app)).find((y) => y.slug === t.slug);
      return x && x.time > t.time + 0.5 && x.played > 0.5 && x;
    };
    const now = await until(playingAgain, 'the tile to play again', 16000).catch(() => null);
    const lines = (await hlsLines(app)).join('\n');
    assert.ok(now, `${label}: ${t.slug} stalled (${before?.time} → ${t.time})\n${lines}`);
    console.log(`${label}: ${t.slug} sat still at ${t.time} s and was playing again at ${now.time} s\n${lines}`);
    // The steps that follow tell players apart by their mark.
    await markVideos(app);
  }
}

const markVideos = (app) =>
  app.executeScript(
    `document.querySelectorAll('[data-pane="lives"] .mv-card').forEach((card) => {
       const v = card.querySelector('video'); if (v) v.__mark = card.dataset.slug; });`,
  );

// The sound and reload-all buttons are the first and last of the bar.
const clickSound = (app) =>
  app.executeScript(`document.querySelector('[data-pane="lives"] .mv-controls > .ctl').click()`);
// Clicked after the script has answered: tearing every player down inside the driver's call can
// leave the driver unable to read the call's result.
const clickReloadAll = (app) =>
  app.executeScript(
    `const b = [...document.querySelectorAll('[data-pane="lives"] .mv-controls > .ctl')].pop(); setTimeout(() => b.click(), 0);`,
  );

const hlsLines = (app) => app.executeScript('return window.__hlsLines.splice(0)');

describe('live network viewer in the shell', () => {
  let server;
  let app;

  // A client signed in as the demo member, with the player's console lines kept for the
  // assertions below.
  const openClient = async () => {
    await app?.quit();
    app = await launchShell();
    await signIn(
      app,
      server.accounts.find((a) => a.email === 'demo@lumora.test'),
    );
    await keepHlsLines(app);
  };

  before(async () => {
    server = await startDevserver({ fixedPorts: true, seed: true });
    await openClient();
  });

  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  test('members go live → playing tiles through reload, reorder, sound, tabs, and leaving', async () => {
    for (const m of SEEDED) await server.admin('presence', m.email, 'on');
    const slugs = SEEDED.map((m) => m.slug);
    const started = await waitPlaying(app, slugs);
    assert.ok(
      started.every((t) => !t.frame && t.muted),
      'hidden players, muted by default',
    );

    // At 160p the smallest variant, locked.
    assert.deepEqual(
      (await tiles(app)).map((t) => t.height),
      [160, 160, 160],
    );
    const chosen = await hlsLines(app);
    assert.equal(
      chosen.filter((l) => /faixas=\[0:160p, 1:360p\] \| escolhido=0 \(160p\)$/.test(l)).length,
      3,
      chosen.join('\n'),
    );

    await mkdir(path.join(buildDir, 'e2e'), { recursive: true });
    await app.screenshot(path.join(buildDir, 'e2e', 'lives-pane.png'));

    // Reload-all twice within the minute: new players each time, no new channel request.
    const asked = await channelRequests(server);
    assert.equal(asked.brunolive, 1, 'the resolver asked once for the channel without playbackUrl');
    for (let i = 0; i < 2; i += 1) {
      await markVideos(app);
      await clickReloadAll(app);
      // The click lands after the call; until then the old players still play.
      await app.waitFor(
        `return [...document.querySelectorAll('[data-pane="lives"] video')].every((v) => v.__mark === undefined)`,
        { timeout: 10000 },
      );
      await waitPlaying(app, slugs);
    }
    assert.deepEqual(await channelRequests(server), asked);

    // The feed reorders the channels: same elements, placed anew, still playing.
    await markVideos(app);
    await orderChannels(server, ['carla_gg', 'brunolive', 'anaplays']);
    await app.waitFor(
      `const cards = [...document.querySelectorAll('[data-pane="lives"] .mv-card')];
       return cards.map((c) => c.dataset.slug + c.style.order).join() === 'anaplays2,brunolive1,carla_gg0';`,
      { timeout: 10000 },
    );
    assert.ok(
      (await tiles(app)).every((t) => t.mark === t.slug),
      'no player re-created by the reorder',
    );
    await assertAdvancing(app, 'after the reorder');

    // Sound on and off again: same players, still running.
    await clickSound(app);
    assert.ok((await tiles(app)).every((t) => t.muted === false && t.mark === t.slug));
    await assertAdvancing(app, 'with sound');
    await clickSound(app);
    assert.ok((await tiles(app)).every((t) => t.muted === true && t.mark === t.slug));

    // Another tab and back: the hidden pane keeps playing.
    await app.executeScript(`document.querySelectorAll('.nav button')[1].click()`);
    assert.equal(await app.executeScript(`return document.querySelector('[data-pane="lives"]').hidden`), true);
    await assertAdvancing(app, 'behind the other tab');
    await app.executeScript(`document.querySelectorAll('.nav button')[0].click()`);
    assert.ok((await tiles(app)).every((t) => t.mark === t.slug));

    // A member who goes offline loses the tile; the others play on.
    await server.admin('live', 'anaplays', 'off');
    await app.waitFor(`return !document.querySelector('[data-pane="lives"] .mv-card[data-slug="anaplays"]')`, {
      timeout: 10000,
    });
    assert.equal(await app.executeScript(`return document.querySelectorAll('[data-pane="lives"] video').length`), 2);
    await assertAdvancing(app, 'after one left');
  });

  test('every tile starts: 12 tiles at a time, over repeated runs', async () => {
    for (const m of SEEDED) await server.admin('live', m.slug, 'off');
    await openClient();
    const runs = Number(process.env.LUMORA_TILE_RUNS ?? 3);
    const slugs = Array.from({ length: 12 }, (_, i) => `tile${String(i).padStart(2, '0')}`);
    const members = [];
    for (const slug of slugs) members.push(await liveMember(server, slug));
    // Each video's start: from its element's first sight to its clock having moved 0.5 s past
    // where it first stood (the live edge it jumps to before playing).
    await app.executeScript(`window.__starts = [];
      const seen = new Map();
      setInterval(() => {
        for (const v of document.querySelectorAll('[data-pane="lives"] .mv-card[data-slug^="tile"] video')) {
          if (!seen.has(v)) seen.set(v, { at: performance.now(), from: null, done: false });
          const s = seen.get(v);
          if (s.from === null && v.currentTime > 0) s.from = v.currentTime;
          if (!s.done && s.from !== null && v.currentTime > s.from + 0.5) { s.done = true; window.__starts.push(performance.now() - s.at); }
        }
      }, 100);`);

    // Every tile must start (one that sits on a hole and never plays is the fault); how many
    // start within 10 s is the figure to watch: on a small machine 12 players starting at once
    // compete for the CPU, and late starts come in bunches when the page's thread is busy.
    let inTime = 0;
    let started = 0;
    let total = 0;
    for (let run = 0; run < runs; run += 1) {
      if (run > 0) {
        for (const m of members) await server.admin('live', m.slug, 'on');
      }
      await app.waitFor(
        `return document.querySelectorAll('[data-pane="lives"] .mv-card[data-slug^="tile"] video').length === 12`,
        { timeout: 20000 },
      );
      const times = [];
      for (let waited = 0; waited < 40000 && times.length < 12; waited += 2000) {
        await sleep(2000);
        times.push(...(await app.executeScript('return window.__starts.splice(0)')));
      }
      const runInTime = times.filter((ms) => ms <= 10000).length;
      inTime += runInTime;
      started += times.length;
      total += 12;
      const secs = times.map((ms) => (ms / 1000).toFixed(1)).sort((x, y) => x - y);
      console.log(`run ${run + 1}: ${times.length}/12 started, ${runInTime} within 10 s (${secs.join(' ')} s)`);
      for (const m of members) await server.admin('live', m.slug, 'off');
      await app.waitFor(
        `return document.querySelectorAll('[data-pane="lives"] .mv-card[data-slug^="tile"] video').length === 0`,
        { timeout: 30000 },
      );
    }
    console.log(`tiles started: ${started}/${total}; within 10 s of appearing: ${inTime}/${total}`);
    assert.equal(started, total, 'a tile never started playing');
  });

  // WebKitGTK freezes a playing video whose element is taken out of the page and put back: a
  // tile leaving must leave every other tile's nodes where they are. Each run one of 12 playing
  // tiles leaves (the first, a middle one, the last, in turn) and comes back once the others
  // were seen to play on.
  test('a tile leaving while 12 play: the other 11 keep playing, their nodes untouched', async () => {
    await openClient();
    const runs = Number(process.env.LUMORA_LEAVE_RUNS ?? 3);
    const members = [];
    for (let i = 0; i < 12; i += 1) members.push(await liveMember(server, `stay${String(i).padStart(2, '0')}`));
    const cards = () =>
      app.executeScript(`window.__ids ??= 0;
        return [...document.querySelectorAll('[data-pane="lives"] .mv-card[data-slug^="stay"]')].map((card) => {
          const v = card.querySelector('video');
          if (v && !v.__id) v.__id = ++window.__ids;
          return { slug: card.dataset.slug, id: v ? v.__id : null, time: v ? v.currentTime : null };
        });`);
    /**
     * Waits until all `count` tiles play steadily: every element's clock moved 2 s over the
     * last 3 s (12 players starting at once on a small machine take a while to settle).
     */
    const allPlaying = async (count) => {
      let last = await cards();
      await until(
        async () => {
          await sleep(3000);
          const now = await cards();
          const steady =
            now.length === count &&
            now.every((c) => {
              const before = last.find((b) => b.id === c.id);
              return before && c.time > before.time + 2;
            });
          last = now;
          return steady;
        },
        `${count} tiles playing`,
        120000,
      );
    };
    await allPlaying(12);
    // Every node added to or taken out of the grid from now on, with the tile it belongs to.
    await app.executeScript(`window.__gridChanges = [];
      const grid = document.querySelector('[data-pane="lives"] .mv-grid');
      const slugOf = (node, parent) => (node.dataset && node.dataset.slug) || parent.closest('.mv-card')?.dataset.slug || 'grid';
      new MutationObserver((records) => {
        for (const r of records) {
          for (const n of r.removedNodes) window.__gridChanges.push('removed ' + n.nodeName + ' of ' + slugOf(n, r.target));
          for (const n of r.addedNodes) window.__gridChanges.push('added ' + n.nodeName + ' of ' + slugOf(n, r.target));
        }
      }).observe(grid, { childList: true, subtree: true });`);

    let inARow = 0;
    for (let run = 0; run < runs; run += 1) {
      const before = await cards();
      const leaving = before[[0, 5, 11][run % 3]].slug;
      await server.admin('live', leaving, 'off');
      await app.waitFor(`return !document.querySelector('[data-pane="lives"] .mv-card[data-slug="${leaving}"]')`, {
        timeout: 15000,
      });
      const changes = await app.executeScript('return window.__gridChanges.splice(0)');
      // Three samples 3 s apart: every staying tile on its own element, its clock 2 s further
      // on at the end (a frozen element never moves again; a rebuilt one is a new element).
      const samples = [await cards()];
      for (let i = 0; i < 2; i += 1) {
        await sleep(3000);
        samples.push(await cards());
      }
      const stalled = [];
      for (const b of before.filter((c) => c.slug !== leaving)) {
        const track = samples.map((s) => s.find((c) => c.slug === b.slug));
        const steady = track.every((c) => c && c.id === b.id);
        const moving = steady && track[2].time > track[0].time + 2;
        if (!moving)
          stalled.push(`${b.slug} ${track.map((c) => (c ? `#${c.id}@${c.time.toFixed(2)}` : '-')).join(' → ')}`);
      }
      console.log(
        `leave run ${run + 1}: ${leaving} left; grid changes: ${changes.join(', ')}; ` +
          `stalled: ${stalled.length ? stalled.join('; ') : 'none'}`,
      );
      // The leaving tile may renew its player first (its stream answers 404 before the feed drops
      // it); no other tile's nodes may change.
      assert.ok(changes.includes(`removed DIV of ${leaving}`), 'the leaving tile left the page');
      assert.deepEqual(
        changes.filter((c) => !c.endsWith(` of ${leaving}`)),
        [],
        'only the leaving tile changed',
      );
      assert.deepEqual(stalled, [], `run ${run + 1}: the other tiles kept playing on their own elements`);
      inARow += 1;

      await server.admin('live', leaving, 'on');
      await allPlaying(12);
      await app.executeScript('window.__gridChanges.splice(0)');
    }
    console.log(`tile leaving: ${inARow}/${runs} runs in a row with the other 11 playing on`);
    for (const m of members) await server.admin('live', m.slug, 'off');
  });
});
