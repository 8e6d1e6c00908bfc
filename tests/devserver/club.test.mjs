// Accounts, presence and the live feed, Kick linking, profile, stats, CORS, updates, restart.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startDevserver } from '../support/devserver.mjs';
import { until } from '../support/until.mjs';
import { call, feedUrl, login, newMember, openFeed } from './client.mjs';

let server;
before(async () => {
  server = await startDevserver({ seed: true });
});
after(async () => server?.stop());

const club = (...a) => call(server.clubUrl, ...a);
const sqlite = (sql) =>
  new Promise((resolve, reject) =>
    execFile('sqlite3', [path.join(server.dataDir, 'club.sqlite3'), sql], (err, out, stderr) =>
      err ? reject(new Error(stderr || err.message)) : resolve(out),
    ),
  );
const demo = () => server.accounts.find((a) => a.email === 'demo@lumora.test');

describe('accounts', () => {
  test('sign-in, current user and the errors around them', async () => {
    const token = await login(server, demo().email, demo().password);
    const me = await club('GET', '/api/auth/me', { token });
    assert.deepEqual(me.json.user, {
      name: 'Membro Demo',
      email: 'demo@lumora.test',
      plan: 'Pro',
    });
    const cases = [
      ['wrong password', { email: demo().email, password: 'nope' }, 401],
      ['unknown e-mail', { email: 'nobody@example.test', password: 'whatever' }, 401],
      ['missing password', { email: demo().email }, 400],
    ];
    for (const [why, body, status] of cases) {
      const r = await club('POST', '/api/auth/login', { body });
      assert.equal(r.status, status, why);
      assert.ok(r.json.error, why);
    }
    for (const token of [undefined, '', 'not-a-token']) {
      assert.equal((await club('GET', '/api/auth/me', { token })).status, 401);
    }
  });

  test('registration with approval off signs in at once; duplicate e-mails are refused', async () => {
    const m = await newMember(server);
    assert.equal((await club('GET', '/api/auth/me', { token: m.token })).json.user.email, m.email);
    const again = await club('POST', '/api/auth/register', {
      body: {
        email: m.email.toUpperCase(),
        name: 'X',
        password: 'secret1',
        country: 'PT',
      },
    });
    assert.equal(again.status, 409);
  });

  test('registration with approval on waits for an administrator', async () => {
    const held = await startDevserver({ approval: 'on' });
    try {
      const body = {
        email: 'wait@example.test',
        name: 'Wait',
        password: 'secret1',
        country: '??',
      };
      const r = await call(held.clubUrl, 'POST', '/api/auth/register', {
        body,
      });
      assert.ok(r.status >= 200 && r.status < 300);
      assert.equal(r.json.token, undefined);
      assert.ok(r.json.message);
      const early = await call(held.clubUrl, 'POST', '/api/auth/login', {
        body: { email: body.email, password: body.password },
      });
      assert.equal(early.status, 403);
      await held.admin('approve', body.email);
      assert.ok(await login(held, body.email, body.password));
    } finally {
      await held.stop();
    }
  });

  test('password change checks the current password and ends other sessions and their feeds', async () => {
    const m = await newMember(server);
    const other = await login(server, m.email, m.password);
    const feeds = (token) => ['live', 'swaps'].map((kind) => openFeed(feedUrl(server, kind, token)));
    const otherFeeds = await Promise.all(feeds(other));
    const ownFeeds = await Promise.all(feeds(m.token));
    const wrong = await club('POST', '/api/me/password', {
      token: m.token,
      body: { currentPassword: 'bad', newPassword: 'newpass1' },
    });
    assert.equal(wrong.status, 403);
    const short = await club('POST', '/api/me/password', {
      token: m.token,
      body: { currentPassword: m.password, newPassword: '12345' },
    });
    assert.equal(short.status, 400);
    const ok = await club('POST', '/api/me/password', {
      token: m.token,
      body: { currentPassword: m.password, newPassword: 'newpass1' },
    });
    assert.equal(ok.status, 200);
    assert.equal((await club('GET', '/api/auth/me', { token: m.token })).status, 200);
    assert.equal((await club('GET', '/api/auth/me', { token: other })).status, 401);
    assert.ok(await login(server, m.email, 'newpass1'));
    // The ended session's streams close now, not at their next periodic re-check (30 s).
    await until(() => otherFeeds.every((f) => f.ended), "the ended session's feeds to close", 5000);
    assert.ok(
      ownFeeds.every((f) => !f.ended),
      'the session that changed the password keeps its feeds',
    );
    for (const f of [...otherFeeds, ...ownFeeds]) f.close();
  });
});

describe('presence and the live feed', () => {
  test('seeded live members are listed, with playbackUrl for some channels only', async () => {
    const token = await login(server, demo().email, demo().password);
    const feed = await openFeed(feedUrl(server, 'live', token));
    assert.equal(feed.status, 200);
    assert.match(feed.contentType, /^text\/event-stream/);
    const snap = await feed.next();
    feed.close();
    assert.equal(feed.retry, 1000);
    const slugs = snap.channels.map((c) => c.slug);
    assert.deepEqual(slugs, ['anaplays', 'brunolive', 'carla_gg']);
    assert.equal(snap.liveCount, 3);
    assert.ok(snap.totalOnline >= 3);
    for (const c of snap.channels) {
      assert.equal(c.embedUrl, `${server.kickUrl}/embed/${c.slug}`);
      assert.equal(typeof c.viewers, 'number');
      assert.equal(c.playbackUrl !== undefined, c.slug.length % 2 === 0, c.slug);
    }
  });

  test('heartbeats bring a linked live member online, offline drops them, changes are pushed', async () => {
    const watcher = await newMember(server);
    const streamer = await newMember(server);
    await server.admin('link', streamer.email, 'streamer_x');
    await server.admin('live', 'streamer_x', 'on');
    const feed = await openFeed(feedUrl(server, 'live', watcher.token));
    const first = await feed.next();
    assert.ok(!first.channels.some((c) => c.slug === 'streamer_x'), 'not online yet');
    const hb = await club('POST', '/api/heartbeat', {
      token: streamer.token,
      body: { stream: null, viewers: 0 },
    });
    assert.equal(hb.status, 200);
    const online = await feed.next((m) => m.channels.some((c) => c.slug === 'streamer_x'));
    assert.equal(online.totalOnline, first.totalOnline + 1);
    await club('POST', '/api/offline', { token: streamer.token, body: {} });
    await feed.next((m) => !m.channels.some((c) => c.slug === 'streamer_x'));
    // An admin command from another process is noticed too.
    await server.admin('presence', streamer.email, 'on');
    await feed.next((m) => m.channels.some((c) => c.slug === 'streamer_x'));
    await server.admin('live', 'streamer_x', 'off');
    await feed.next((m) => !m.channels.some((c) => c.slug === 'streamer_x'));
    feed.close();
  });

  test('a burst of members coming online reaches a live feed as a few snapshots, the last complete', async () => {
    // A server of its own: nobody else's presence runs out during the burst.
    const own = await startDevserver();
    try {
      const watcher = await newMember(own);
      const burst = [];
      for (let i = 0; i < 30; i += 6) burst.push(...(await Promise.all([...Array(6)].map(() => newMember(own)))));
      const feed = await openFeed(feedUrl(own, 'live', watcher.token));
      const first = await feed.next();
      for (const m of burst)
        await call(own.clubUrl, 'POST', '/api/heartbeat', { token: m.token, body: { stream: null, viewers: 0 } });
      await feed.next((s) => s.totalOnline === first.totalOnline + burst.length);
      feed.close();
      // One snapshot per member would be 30; changes within 100 ms of a snapshot share the next.
      assert.ok(feed.messages.length - 1 < burst.length / 2, `${feed.messages.length - 1} snapshots`);
    } finally {
      await own.stop();
    }
  });

  test('feeds refuse unknown tokens with 401, tokens arrive percent-encoded', async () => {
    for (const kind of ['live', 'swaps']) {
      const feed = await openFeed(`${server.clubUrl}/api/${kind}/stream?token=nope`);
      assert.equal(feed.status, 401, kind);
      const none = await openFeed(`${server.clubUrl}/api/${kind}/stream`);
      assert.equal(none.status, 401, kind);
    }
    // Tokens are standard Base64 and may hold '+' and '/'; encoded, they still work.
    let token = '';
    while (!/[+/]/.test(token)) token = await login(server, demo().email, demo().password);
    const feed = await openFeed(feedUrl(server, 'swaps', token));
    assert.equal(feed.status, 200);
    feed.close();
  });
});

describe('Kick linking', () => {
  test('connect, sign in on the stand-in page, status, disconnect', async () => {
    const m = await newMember(server);
    const before = await club('GET', '/api/kick/me', { token: m.token });
    assert.deepEqual([before.json.connected, before.json.oauthConfigured], [false, true]);
    const { json } = await club('GET', '/api/kick/connect', { token: m.token });
    assert.ok(json.url.startsWith(`${server.kickUrl}/oauth/authorize?state=`));
    const form = await fetch(json.url);
    assert.match(await form.text(), /name="username"/);
    const state = new URL(json.url).searchParams.get('state');
    const post = (username) =>
      fetch(`${server.kickUrl}/oauth/authorize`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams({ state, username }),
      });
    const taken = await post('anaplays');
    assert.equal(taken.status, 409, 'a channel linked to another member');
    const done = await post('MyChannel');
    assert.equal(done.status, 200);
    assert.match(await done.text(), /@mychannel vinculada/);
    const reused = await post('other_name');
    assert.equal(reused.status, 400, 'the state is single-use');
    const linked = await club('GET', '/api/kick/me', { token: m.token });
    assert.equal(linked.json.connected, true);
    assert.equal(linked.json.account.slug, 'mychannel');
    assert.equal((await club('POST', '/api/kick/disconnect', { token: m.token, body: {} })).status, 200);
    assert.equal((await club('GET', '/api/kick/me', { token: m.token })).json.connected, false);
  });

  test('without Kick credentials the server says so and refuses to start a link', async () => {
    const bare = await startDevserver({ kickOauth: 'off' });
    try {
      const m = await newMember(bare);
      assert.equal((await call(bare.clubUrl, 'GET', '/api/kick/me', { token: m.token })).json.oauthConfigured, false);
      const r = await call(bare.clubUrl, 'GET', '/api/kick/connect', {
        token: m.token,
      });
      assert.equal(r.status, 503);
      assert.ok(r.json.error);
    } finally {
      await bare.stop();
    }
  });
});

describe('profile, browse and stats', () => {
  test('the swap profile round-trips, unknown fields included', async () => {
    const m = await newMember(server);
    const fresh = await club('GET', '/api/swaps/profile', { token: m.token });
    assert.deepEqual(fresh.json, {
      available: false,
      quantity: 1,
      autoAccept: false,
      message: '',
    });
    const saved = {
      available: true,
      quantity: 4,
      autoAccept: true,
      message: 'olá',
      badge: { x: 1 },
    };
    assert.equal((await club('PUT', '/api/swaps/profile', { token: m.token, body: saved })).status, 200);
    assert.deepEqual((await club('GET', '/api/swaps/profile', { token: m.token })).json, saved);
  });

  test('available members: search by name or channel, both sorts', async () => {
    const token = await login(server, demo().email, demo().password);
    const list = async (q, sort) =>
      (await club('GET', `/api/swaps/available?q=${encodeURIComponent(q)}&sort=${sort}`, { token })).json.items;
    const byQty = await list('', 'qty');
    const qtys = byQty.map((i) => i.quantity);
    assert.deepEqual(
      qtys,
      [...qtys].sort((a, b) => b - a),
    );
    assert.ok(!byQty.some((i) => i.name === 'Membro Demo'), 'oneself is not listed');
    assert.deepEqual(
      (await list('ANA', 'recent')).map((i) => i.name),
      ['Ana Ribeiro'],
    );
    assert.deepEqual(
      (await list('brunoli', 'recent')).map((i) => i.slug),
      ['brunolive'],
    );
    assert.deepEqual(await list("a' OR 1=1 --", 'recent'), []);
    const r = await club('GET', '/api/swaps/available?q=&sort=random', {
      token,
    });
    assert.equal(r.status, 400);
  });

  test('stats accrue online time from heartbeats and count completed swaps', async () => {
    const token = await login(server, demo().email, demo().password);
    const stats = (await club('GET', '/api/me/stats', { token })).json;
    assert.deepEqual(Object.keys(stats).sort(), ['livesWatched', 'onlineHours', 'streamedHours', 'swapsCompleted']);
    assert.equal(stats.onlineHours, 12.5);
    assert.equal(stats.swapsCompleted, 1);
    const m = await newMember(server);
    await club('POST', '/api/heartbeat', {
      token: m.token,
      body: { stream: null, viewers: 0 },
    });
    const after = (await club('GET', '/api/me/stats', { token: m.token })).json;
    assert.ok(after.livesWatched >= 3, 'the seeded live channels count as watched');
  });
});

describe('transport', () => {
  test('CORS for the app and the dev page, not for others', async () => {
    for (const origin of ['lumora://app', 'http://lumora.localhost', 'http://localhost:5173']) {
      const pre = await fetch(`${server.clubUrl}/api/swaps/profile`, {
        method: 'OPTIONS',
        headers: {
          Origin: origin,
          'Access-Control-Request-Method': 'PUT',
          'Access-Control-Request-Headers': 'authorization,content-type',
        },
      });
      assert.ok(pre.status === 204 || pre.status === 200);
      assert.equal(pre.headers.get('access-control-allow-origin'), origin);
      assert.match(pre.headers.get('access-control-allow-headers'), /Authorization/i);
      assert.match(pre.headers.get('access-control-allow-methods'), /PUT/);
      const get = await fetch(`${server.clubUrl}/api/auth/me`, {
        headers: { Origin: origin },
      });
      assert.equal(get.headers.get('access-control-allow-origin'), origin, 'error answers too');
    }
    const evil = await fetch(`${server.clubUrl}/api/auth/me`, {
      headers: { Origin: 'https://evil.example' },
    });
    assert.equal(evil.headers.get('access-control-allow-origin'), null);
  });

  test('update manifest and release files come from the releases folder', async () => {
    assert.equal((await fetch(`${server.clubUrl}/updates/latest.json`)).status, 204);
    const manifest = {
      version: '0.2.0',
      url: `${server.clubUrl}/releases/setup.exe`,
      signature: 'c2ln',
    };
    await writeFile(path.join(server.dataDir, 'releases', 'latest.json'), JSON.stringify(manifest));
    await writeFile(path.join(server.dataDir, 'releases', 'setup.exe'), 'MZ-bytes');
    assert.deepEqual(await (await fetch(`${server.clubUrl}/updates/latest.json`)).json(), manifest);
    assert.equal(await (await fetch(`${server.clubUrl}/releases/setup.exe`)).text(), 'MZ-bytes');
    for (const p of ['/releases/..%2Fclub.sqlite3', '/releases/.hidden', '/releases/missing.exe'])
      assert.equal((await fetch(server.clubUrl + p)).status, 404, p);
  });

  test('a release file with a rate in its ".slow" file comes whole, in a tenth of the rate every 100 ms', async () => {
    const releases = path.join(server.dataDir, 'releases');
    const bytes = Buffer.from(Array.from({ length: 40 * 1024 }, (_, i) => i % 251));
    await writeFile(path.join(releases, 'demo.zip'), bytes);
    await writeFile(path.join(releases, 'demo.zip.slow'), '40\n'); // 4 KiB pieces: ten of them
    const res = await fetch(`${server.clubUrl}/releases/demo.zip`);
    assert.equal(res.headers.get('content-length'), String(bytes.length));
    const pieces = [];
    for await (const piece of res.body) pieces.push(Buffer.from(piece));
    assert.ok(Buffer.concat(pieces).equals(bytes));
    // Pieces 100 ms apart arrive apart, unless the machine stalls this process for that long.
    assert.ok(pieces.length >= 6, `${pieces.length} pieces`);
  });

  test('after a restart, beats from before it count from the start: online for the grace, then gone', async () => {
    const watcher = await newMember(server);
    const streamer = await newMember(server);
    await server.admin('link', streamer.email, 'restart_x');
    await server.admin('live', 'restart_x', 'on');
    await club('POST', '/api/heartbeat', { token: streamer.token, body: { stream: null, viewers: 0 } });
    // The last beat a minute back, as after a long restart; the running server drops it at once.
    await sqlite(`UPDATE users SET last_seen_ms = last_seen_ms - 60000 WHERE email = '${streamer.email}';`);
    await server.restart();
    const started = Date.now();
    const feed = await openFeed(feedUrl(server, 'live', watcher.token));
    const first = await feed.next();
    assert.ok(
      first.channels.some((c) => c.slug === 'restart_x'),
      'listed right after the start',
    );
    await feed.next((m) => !m.channels.some((c) => c.slug === 'restart_x'));
    feed.close();
    const gone = (Date.now() - started) / 1000;
    assert.ok(gone > 12 && gone < 18, `dropped ${gone.toFixed(1)} s after the start`);
  });

  test('a restart keeps accounts, sessions and swaps; open feeds reconnect', async () => {
    const m = await newMember(server);
    await club('PUT', '/api/swaps/profile', {
      token: m.token,
      body: { available: true, quantity: 7, autoAccept: false, message: 'x' },
    });
    const feed = await openFeed(feedUrl(server, 'live', m.token));
    await feed.next();
    await server.restart();
    await assert.rejects(
      feed.next(() => false),
      /feed ended/,
    );
    assert.equal((await club('GET', '/api/auth/me', { token: m.token })).json.user.email, m.email);
    assert.equal((await club('GET', '/api/swaps/profile', { token: m.token })).json.quantity, 7);
    assert.ok(await login(server, m.email, m.password));
  });
});
