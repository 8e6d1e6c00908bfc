// Hostile feeds in the real client: a club server (here its front, serving the feeds itself)
// that floods the Live feed with 2,000-channel messages 20 times a second, sends one message of
// 1,000,000 channels, then an event that never ends, while the Swap feed sends 20 lists a
// second. The page keeps answering scripts within a second throughout, and takes the real feed
// again afterwards.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startClubFront } from '../support/clubFront.mjs';
import { startDevserver } from '../support/devserver.mjs';
import { launchShell } from '../support/shell.mjs';
import { signIn } from '../support/signIn.mjs';
import { until } from '../support/until.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const PHASE_MS = 20000;

const channel = (i) => ({
  slug: `flood${i}`,
  displayName: `Flood ${i}`,
  title: 'x',
  viewers: i,
  embedUrl: `https://localhost/embed/flood${i}`,
});
const swap = (i, quantity) => ({
  id: i,
  role: 'target',
  status: 'pending',
  quantity,
  other: { name: `Flood ${i}` },
  iConfirmed: false,
  otherConfirmed: false,
});

/** Writes `text` and waits until the socket takes more; false once the page has gone. */
const write = (res, text) =>
  new Promise((resolve) => {
    if (res.destroyed) return resolve(false);
    if (res.write(text)) return resolve(true);
    const done = (ok) => {
      res.off('drain', onDrain);
      res.off('close', onClose);
      resolve(ok);
    };
    const onDrain = () => done(true);
    const onClose = () => done(false);
    res.on('drain', onDrain);
    res.on('close', onClose);
  });

function openStream(req, res) {
  res.writeHead(200, {
    'Content-Type': 'text/event-stream',
    'Cache-Control': 'no-store',
    'Access-Control-Allow-Origin': req.headers.origin ?? '*',
  });
}

async function hostileLive(res, until) {
  const flood = `data: ${JSON.stringify({ totalOnline: 2000, liveCount: 2000, channels: [...Array(2000).keys()].map(channel) })}\n\n`;
  const start = Date.now();
  while (Date.now() - start < PHASE_MS && Date.now() < until) {
    if (!(await write(res, flood))) return;
    await sleep(50);
  }
  // One message of 1,000,000 channels, some 30 MB, sent as fast as the page reads it.
  if (!(await write(res, 'data: {"totalOnline":1,"liveCount":1000000,"channels":['))) return;
  for (let i = 0; i < 1000000; i += 10000) {
    const part = Array.from({ length: 10000 }, (_, k) => `{"slug":"c${i + k}","viewers":0}`).join(',');
    if (!(await write(res, (i ? ',' : '') + part))) return;
  }
  if (!(await write(res, ']}\n\n'))) return;
  // An event that never ends, at some 3 MB/s.
  if (!(await write(res, 'data: "'))) return;
  const piece = 'z'.repeat(300 * 1024);
  while (Date.now() < until) {
    if (!(await write(res, piece))) return;
    await sleep(100);
  }
  res.end();
}

async function swapFlood(res, until) {
  for (let n = 1; Date.now() < until; n += 1) {
    const lists = { active: [swap(1, n), swap(2, n)], history: [], disputes: [] };
    if (!(await write(res, `data: ${JSON.stringify(lists)}\n\n`))) return;
    await sleep(50);
  }
  res.end();
}

describe('hostile feeds', () => {
  let server;
  let front;
  let app;
  before(async () => {
    server = await startDevserver({ fixedPorts: true, clubPort: 0, seed: true });
    front = await startClubFront(server);
    app = await launchShell();
    await signIn(
      app,
      server.accounts.find((a) => a.email === 'demo@lumora.test'),
    );
    await until(() => app.executeScript(`return !!document.querySelector('.net-card .status-chip.ok')`), 'connected');
  });
  after(async () => {
    await app?.quit();
    await front?.close();
    await server?.stop();
  });

  test(
    'flood, 1,000,000 channels, a never-ending event: the page answers within 1 s for 60 s',
    { timeout: 240000 },
    async () => {
      const endAt = Date.now() + 3 * PHASE_MS;
      const streams = [];
      front.feed = (kind, req, res) => {
        if (Date.now() >= endAt) return false;
        openStream(req, res);
        streams.push((kind === 'live' ? hostileLive : swapFlood)(res, endAt));
        return true;
      };
      // The next reconnection meets the hostile front: end the real streams now.
      await server.restart();

      const answers = [];
      while (Date.now() < endAt) {
        const t0 = Date.now();
        await app.executeScript('return 1');
        answers.push({ at: t0, ms: Date.now() - t0 });
        await sleep(250);
      }
      front.feed = null;
      await Promise.all(streams);
      const slowest = answers.reduce((a, b) => (b.ms > a.ms ? b : a));
      const shown = await app.executeScript(
        `return [document.querySelector('.stat-num[data-figure=live]')?.textContent,
        document.querySelector('[data-pane=swap] .tabs button[data-tab=active] .pill')?.textContent]`,
      );
      console.log(
        `${answers.length} script calls over ${(3 * PHASE_MS) / 1000} s of hostile feeds (${streams.length} streams): ` +
          `slowest ${slowest.ms} ms at ${((slowest.at - (endAt - 3 * PHASE_MS)) / 1000).toFixed(1)} s; live figure shown ${shown[0]}, active swaps ${shown[1]}`,
      );
      assert.ok(slowest.ms < 1000, `a script waited ${slowest.ms} ms`);
      assert.ok(streams.length >= 2, 'both feeds met the hostile front');
      // Neither the 2,000- nor the 1,000,000-channel message was taken.
      assert.notEqual(shown[0], '2000');
      assert.notEqual(shown[0], '1000000');

      // The hostile streams ended: the feeds take the real server's records again.
      await until(
        async () =>
          (await app.executeScript(
            `return document.querySelector('.stat-num[data-figure=live]')?.textContent === '3' &&
            !!document.querySelector('.net-card .status-chip.ok')`,
          )) === true,
        'the real Live feed again',
        40000,
      );
    },
  );
});
