// Live tiles on streams shaped as Kick really serves them: playback addresses whose tokens
// expire (30 s for the master, 75 s for the variants), an EVENT playlist that says it ended
// while the channel is live, and a channel Kick calls offline while the club lists it live.
//
// The long runs are off by default (they take 5 and 10 minutes); LUMORA_LONG_LIVE_TESTS=1
// turns them on: 3 tiles with no click for 5 minutes on expiring tokens, and "auto" for 10
// minutes over a link whose bandwidth changes every 30 s (LUMORA_AUTO_RUNS=N repeats it).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startDevserver } from '../support/devserver.mjs';
import {
  liveMember,
  masterRequests,
  playedSoFar,
  sampleTiles,
  SEEDED_STREAMERS,
  startPlayMeter,
  openLiveClient,
} from '../support/liveNetwork.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const LONG = process.env.LUMORA_LONG_LIVE_TESTS === '1';
const AUTO_RUNS = Number(process.env.LUMORA_AUTO_RUNS ?? 1);
const REBUILT = '[hls] rebuilt: ';
const SEEDED = SEEDED_STREAMERS.map((m) => m.slug);
// Odd length: the feed gives no address, the resolver does. Even: the feed's address first.
const ENDED = 'endedcast';
const OFFLINE = 'offline1';

const clickQuality = (app, quality) =>
  app.executeScript(
    `[...document.querySelectorAll('[data-pane="lives"] .mv-controls .col-btn')].find((x) => x.textContent === arguments[0]).click();`,
    quality,
  );

/** Waits until every tile of `slugs` advances (the same element, half a second in a second). */
async function allAdvancing(app, slugs, timeout) {
  const start = Date.now();
  for (;;) {
    const a = await sampleTiles(app);
    await sleep(1000);
    const b = await sampleTiles(app);
    const moving = (slug) => {
      const x = a.find((t) => t.slug === slug);
      const y = b.find((t) => t.slug === slug);
      return x && y && x.id !== null && x.id === y.id && y.time > x.time + 0.5;
    };
    if (slugs.every(moving)) return (Date.now() - start) / 1000;
    if (Date.now() - start > timeout) assert.fail(`not all advancing in ${timeout} ms: ${JSON.stringify(b)}`);
  }
}

/** The back-off's tries within `seconds` of the first refusal: at once, then 2, 4, 8… s apart. */
function triesWithin(seconds) {
  let tries = 1;
  for (let at = 0, wait = 2; at + wait <= seconds; at += wait, wait = Math.min(60, wait * 2)) tries += 1;
  return tries;
}

describe('tiles on expiring tokens, an ended-while-live playlist and an offline master', () => {
  let server;
  let app;
  let t0;
  const tokenTiles = [...SEEDED, ENDED];

  before(async () => {
    server = await startDevserver({
      fixedPorts: true,
      seed: true,
      tokenLifetime: 30,
      variantLifetime: 75,
      shapes: `${ENDED}=event-ended,${OFFLINE}=offline`,
    });
    app = await openLiveClient(server);
    await startPlayMeter(app);
    for (const slug of SEEDED)
      await server.admin('presence', SEEDED_STREAMERS.find((m) => m.slug === slug).email, 'on');
    await liveMember(server, ENDED);
    await liveMember(server, OFFLINE);
    t0 = Date.now();
  });

  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  test('the offline master: the embedded frame within 30 s, at most one master request per try', async () => {
    let framed = null;
    while (framed === null) {
      assert.ok(Date.now() - t0 < 30000, 'frame within 30 s');
      await sleep(500);
      const card = await app.executeScript(
        `const c = document.querySelector('[data-pane="lives"] .mv-card[data-slug="${OFFLINE}"]');
         return c && { frame: !!c.querySelector('iframe'), video: !!c.querySelector('video') };`,
      );
      if (card?.frame && !card.video) framed = (Date.now() - t0) / 1000;
    }
    await sleep(20000);
    const secs = (Date.now() - t0) / 1000;
    const masters = (await masterRequests(server))[OFFLINE] ?? 0;
    console.log(`offline: frame after ${framed.toFixed(1)} s; ${masters} master requests in ${secs.toFixed(0)} s`);
    assert.ok(masters <= triesWithin(secs), `${masters} master requests, at most ${triesWithin(secs)} tries`);
    const frame = await app.executeScript(
      `return document.querySelector('[data-pane="lives"] .mv-card[data-slug="${OFFLINE}"] iframe') !== null`,
    );
    assert.ok(frame, 'still on the frame');
  });

  test('after a quality cycle at 40 s, past the tokens’ expiry, every tile plays 5 s within 30 s', async () => {
    await allAdvancing(app, tokenTiles, Math.max(1000, 40000 - (Date.now() - t0)));
    await sleep(Math.max(0, 40000 - (Date.now() - t0)));
    for (const quality of ['360p', 'auto', '160p']) {
      await clickQuality(app, quality);
      await sleep(2000);
    }
    const cycled = Date.now();
    const from = await playedSoFar(app);
    let gained;
    do {
      await sleep(500);
      const now = await playedSoFar(app);
      gained = Object.fromEntries(tokenTiles.map((s) => [s, (now[s] ?? 0) - (from[s] ?? 0)]));
    } while (Date.now() - cycled < 30000 && tokenTiles.some((s) => gained[s] < 5));
    const secs = (Date.now() - cycled) / 1000;
    const lines = await app.executeScript('return window.__hlsLines.splice(0)');
    const refused = lines.filter((l) => l.startsWith('[hls] address refused: ')).length;
    const rebuilt = lines.filter((l) => l.startsWith(REBUILT)).length;
    console.log(
      `quality cycle at ${((cycled - t0) / 1000).toFixed(0)} s: ${JSON.stringify(
        Object.fromEntries(Object.entries(gained).map(([s, v]) => [s, Number(v.toFixed(1))])),
      )} after ${secs.toFixed(1)} s; addresses refused ${refused}, players rebuilt ${rebuilt}`,
    );
    for (const slug of tokenTiles) assert.ok(gained[slug] >= 5, `${slug} played ${gained[slug].toFixed(1)} s`);
  });

  test('the ended-while-live channel plays on for 2 minutes, and every tile plays past its variants’ expiry', async () => {
    await sleep(Math.max(0, 150000 - (Date.now() - t0)));
    const played = await playedSoFar(app);
    const secs = (Date.now() - t0) / 1000;
    console.log(`after ${secs.toFixed(0)} s, media played: ${JSON.stringify(played)}`);
    // Each end costs a new player and its start at the playlist's end: some 4 s of every 10.
    assert.ok((played[ENDED] ?? 0) >= 0.4 * secs, `${ENDED} played ${played[ENDED]} s of ${secs.toFixed(0)}`);
    const took = await allAdvancing(app, tokenTiles, 20000);
    console.log(`all tiles advancing at ${secs.toFixed(0)} s (checked in ${took.toFixed(1)} s)`);
  });
});

describe('long runs (LUMORA_LONG_LIVE_TESTS=1)', { skip: !LONG && 'set LUMORA_LONG_LIVE_TESTS=1' }, () => {
  test('3 tiles on 30-s tokens with no click at all still play at 5 minutes', async () => {
    const server = await startDevserver({ fixedPorts: true, seed: true, tokenLifetime: 30, variantLifetime: 75 });
    const app = await openLiveClient(server);
    try {
      await startPlayMeter(app);
      for (const m of SEEDED_STREAMERS) await server.admin('presence', m.email, 'on');
      const start = Date.now();
      await sleep(300000);
      const played = await playedSoFar(app);
      const took = await allAdvancing(app, SEEDED, 20000);
      const lines = await app.executeScript('return window.__hlsLines.splice(0)');
      console.log(
        `5 min: played ${JSON.stringify(played)} in ${((Date.now() - start) / 1000).toFixed(0)} s; all advancing ` +
          `(checked in ${took.toFixed(1)} s); refused ${lines.filter((l) => l.includes('address refused')).length}, ` +
          `rebuilt ${lines.filter((l) => l.startsWith(REBUILT)).length}`,
      );
    } finally {
      await app.quit();
      await server.stop();
    }
  });

  test(`"auto" for 10 minutes over a changing bandwidth: no stall (${AUTO_RUNS} runs)`, async () => {
    const results = [];
    for (let run = 1; run <= AUTO_RUNS; run += 1) {
      // 600 kbit/s holds only the 160p variant (~290 kbit/s), 4 Mbit/s the 360p one (~840). Fast
      // first: starting slow, hls.js's estimate never rose enough to switch up in 10 minutes.
      const server = await startDevserver({ fixedPorts: true, seed: true, bandwidth: '4000:600:30' });
      const app = await openLiveClient(server);
      try {
        await clickQuality(app, 'auto');
        await startPlayMeter(app);
        for (const m of SEEDED_STREAMERS) await server.admin('presence', m.email, 'on');
        await sleep(600000);
        const played = await playedSoFar(app);
        const lines = await app.executeScript('return window.__hlsLines.splice(0)');
        const rebuilt = lines.filter((l) => l.startsWith(REBUILT));
        const switches = lines.filter((l) => l.startsWith('[hls] tocando faixa ')).length;
        // A run without switches (beyond each player's first) proves nothing.
        assert.ok(switches > 2 * SEEDED.length, `${switches} level switches`);
        results.push(rebuilt.length);
        console.log(
          `auto run ${run}: ${rebuilt.length} rebuilt (${rebuilt.join('; ')}), ${switches} level switches, played ${JSON.stringify(played)}`,
        );
      } finally {
        await app.quit();
        await server.stop();
      }
    }
    assert.deepEqual(
      results,
      results.map(() => 0),
    );
  });
});
