// The club server restarting behind a front that answers 503 while it is away, in the real
// client: both feeds come back by themselves once it answers again, and a swap written after
// that reaches the board.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import https from 'node:https';
import { after, before, describe, test } from 'node:test';

import { startClubFront } from '../support/clubFront.mjs';
import { devCertPath, startDevserver } from '../support/devserver.mjs';
import { launchShell } from '../support/shell.mjs';
import { signIn } from '../support/signIn.mjs';
import { until } from '../support/until.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const OUTAGE_MS = 5000;

/** One request straight to the dev server: { status, json }. */
function clubCall(server, method, path, { token, body } = {}) {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = https.request(
      `${server.clubUrl}${path}`,
      {
        method,
        ca: readFileSync(devCertPath),
        headers: {
          ...(token ? { Authorization: `Bearer ${token}` } : {}),
          ...(payload ? { 'Content-Type': 'application/json' } : {}),
        },
      },
      (res) => {
        let text = '';
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ status: res.statusCode, json: text ? JSON.parse(text) : undefined }));
      },
    );
    req.on('error', reject);
    req.end(payload);
  });
}

const ACTIVE = `return document.querySelector('[data-pane=swap] .tabs button[data-tab=active] .pill')?.textContent ?? ''`;
const CONNECTED = `return !!document.querySelector('.net-card .status-chip.ok')`;

describe('a club restart behind a front answering 503', () => {
  let server;
  let front;
  let app;
  const demo = () => server.accounts.find((a) => a.email === 'demo@lumora.test');
  before(async () => {
    server = await startDevserver({ fixedPorts: true, clubPort: 0, seed: true });
    front = await startClubFront(server);
    app = await launchShell();
    await signIn(app, demo());
  });
  after(async () => {
    await app?.quit();
    await front?.close();
    await server?.stop();
  });

  test('both feeds are back within 30 s and a swap written after it shows', { timeout: 180000 }, async () => {
    await until(() => app.executeScript(CONNECTED), 'the Live feed connected', 30000);
    await until(async () => (await app.executeScript(ACTIVE)) === '3', 'the seeded active swaps', 30000);

    front.unavailable = true;
    const downAt = Date.now();
    await server.restart();
    await sleep(Math.max(0, OUTAGE_MS - (Date.now() - downAt)));
    front.unavailable = false;
    const upAt = Date.now();
    const refused = front.feedAnswers.filter((a) => a.status === 503 && a.at >= downAt);
    assert.ok(
      refused.some((a) => a.kind === 'live') && refused.some((a) => a.kind === 'swaps'),
      `both feeds met the 503: ${JSON.stringify(refused)}`,
    );

    const backAt = (kind) => front.feedAnswers.find((a) => a.kind === kind && a.status === 200 && a.at >= upAt);
    await until(() => backAt('live') && backAt('swaps'), 'both feeds answered again', 30000);
    await until(() => app.executeScript(CONNECTED), 'the card connected again', 30000);
    const connectedAfter = (Date.now() - upAt) / 1000;

    // A new member open to swaps, and a proposal from the signed-in member to them.
    const email = `front-${Date.now()}@example.test`;
    const reg = await clubCall(server, 'POST', '/api/auth/register', {
      body: { email, name: 'Front Tester', password: 'front-password', country: 'BR' },
    });
    assert.ok(reg.status >= 200 && reg.status < 300, `register: ${reg.status}`);
    await clubCall(server, 'PUT', '/api/swaps/profile', {
      token: reg.json.token,
      body: { available: true, quantity: 5, autoAccept: false, message: '' },
    });
    const me = (await clubCall(server, 'POST', '/api/auth/login', { body: demo() })).json.token;
    const found = await clubCall(server, 'GET', '/api/swaps/available?q=Front%20Tester&sort=recent', { token: me });
    const target = found.json.items.find((i) => i.name === 'Front Tester');
    const proposed = await clubCall(server, 'POST', '/api/swaps', {
      token: me,
      body: { targetId: target.userId, quantity: 1, message: '' },
    });
    assert.ok(proposed.status >= 200 && proposed.status < 300, `propose: ${proposed.status}`);
    const writtenAt = Date.now();
    await until(async () => (await app.executeScript(ACTIVE)) === '4', 'the new swap on the board', 15000);

    const secs = (a) => ((a.at - upAt) / 1000).toFixed(1);
    console.log(
      `front answered 503 for ${OUTAGE_MS / 1000} s (${refused.length} feed requests refused); feeds answered again ` +
        `${secs(backAt('live'))} s (live) and ${secs(backAt('swaps'))} s (swaps) after; card connected after ` +
        `${connectedAfter.toFixed(1)} s; the swap written then showed ${((Date.now() - writtenAt) / 1000).toFixed(1)} s later`,
    );
    assert.ok(backAt('live').at - upAt <= 30000 && backAt('swaps').at - upAt <= 30000);
  });
});
