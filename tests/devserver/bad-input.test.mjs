// Bad input, as a table: every case gets a clear 4xx with an `error`, nothing is written, the
// server stays up. SQL metacharacters are plain data.
import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startDevserver } from '../support/devserver.mjs';
import { call, feedUrl, login, newMember, openFeed } from './client.mjs';

let server;
let member;
let swapId;
before(async () => {
  server = await startDevserver({ seed: true });
  member = await newMember(server, 'Bad Input');
  const demo = server.accounts[0];
  const demoToken = await login(server, demo.email, demo.password);
  const feed = await openFeed(feedUrl(server, 'swaps', demoToken));
  swapId = (await feed.next()).active[0].id;
  feed.close();
});
after(async () => server?.stop());

// Any committed transaction grows the write-ahead log or, after a checkpoint, the database.
async function storeFingerprint() {
  const parts = [];
  for (const f of ['club.sqlite3', 'club.sqlite3-wal']) {
    const s = await stat(path.join(server.dataDir, f)).catch(() => null);
    parts.push(s ? `${s.size}:${s.mtimeMs}` : '-');
  }
  return parts.join('|');
}

const big = 'x'.repeat(100 * 1024);
const T = Symbol('member token');

// [what, method, path, body (object, or a string sent as is), token, expected status]
const cases = [
  ['login: malformed JSON', 'POST', '/api/auth/login', '{"email": ', undefined, 400],
  ['login: body is an array', 'POST', '/api/auth/login', '[1,2]', undefined, 400],
  ['login: missing e-mail', 'POST', '/api/auth/login', { password: 'x' }, undefined, 400],
  ['login: e-mail is a number', 'POST', '/api/auth/login', { email: 5, password: 'x' }, undefined, 400],
  ['login: password is null', 'POST', '/api/auth/login', { email: 'a@b.c', password: null }, undefined, 400],
  ['login: huge body', 'POST', '/api/auth/login', { email: 'a@b.c', password: big }, undefined, 413],
  [
    'register: missing name',
    'POST',
    '/api/auth/register',
    { email: 'n1@x.test', password: 'secret1', country: 'BR' },
    undefined,
    400,
  ],
  [
    'register: name is a number',
    'POST',
    '/api/auth/register',
    { email: 'n2@x.test', name: 7, password: 'secret1', country: 'BR' },
    undefined,
    400,
  ],
  [
    'register: short password',
    'POST',
    '/api/auth/register',
    { email: 'n3@x.test', name: 'N', password: '12345', country: 'BR' },
    undefined,
    400,
  ],
  [
    'register: e-mail without @',
    'POST',
    '/api/auth/register',
    { email: 'nobody', name: 'N', password: 'secret1', country: 'BR' },
    undefined,
    400,
  ],
  [
    'register: country too long',
    'POST',
    '/api/auth/register',
    { email: 'n4@x.test', name: 'N', password: 'secret1', country: 'BRA' },
    undefined,
    400,
  ],
  [
    'register: name too long',
    'POST',
    '/api/auth/register',
    {
      email: 'n5@x.test',
      name: 'N'.repeat(81),
      password: 'secret1',
      country: 'BR',
    },
    undefined,
    400,
  ],
  [
    'register: e-mail is an object',
    'POST',
    '/api/auth/register',
    { email: { $ne: 1 }, name: 'N', password: 'secret1', country: 'BR' },
    undefined,
    400,
  ],
  ['heartbeat: no token', 'POST', '/api/heartbeat', { stream: null, viewers: 0 }, undefined, 401],
  ['heartbeat: viewers is text', 'POST', '/api/heartbeat', { stream: null, viewers: 'x' }, T, 400],
  ['heartbeat: malformed JSON', 'POST', '/api/heartbeat', '{', T, 400],
  [
    'profile: available is text',
    'PUT',
    '/api/swaps/profile',
    { available: 'yes', quantity: 1, autoAccept: false, message: '' },
    T,
    400,
  ],
  [
    'profile: quantity is text',
    'PUT',
    '/api/swaps/profile',
    { available: true, quantity: '3', autoAccept: false, message: '' },
    T,
    400,
  ],
  [
    'profile: quantity 0',
    'PUT',
    '/api/swaps/profile',
    { available: true, quantity: 0, autoAccept: false, message: '' },
    T,
    400,
  ],
  [
    'profile: quantity 1.5',
    'PUT',
    '/api/swaps/profile',
    { available: true, quantity: 1.5, autoAccept: false, message: '' },
    T,
    400,
  ],
  [
    'profile: quantity 1e20',
    'PUT',
    '/api/swaps/profile',
    { available: true, quantity: 1e20, autoAccept: false, message: '' },
    T,
    400,
  ],
  ['profile: autoAccept missing', 'PUT', '/api/swaps/profile', { available: true, quantity: 1, message: '' }, T, 400],
  [
    'profile: message too long',
    'PUT',
    '/api/swaps/profile',
    {
      available: true,
      quantity: 1,
      autoAccept: false,
      message: 'm'.repeat(5000),
    },
    T,
    400,
  ],
  [
    'profile: huge unknown field',
    'PUT',
    '/api/swaps/profile',
    {
      available: true,
      quantity: 1,
      autoAccept: false,
      message: '',
      extra: big,
    },
    T,
    413,
  ],
  ['propose: targetId is text', 'POST', '/api/swaps', { targetId: '2', quantity: 1, message: '' }, T, 400],
  ['propose: targetId missing', 'POST', '/api/swaps', { quantity: 1, message: '' }, T, 400],
  ['propose: negative quantity', 'POST', '/api/swaps', { targetId: 2, quantity: -1, message: '' }, T, 400],
  ['propose: message is a number', 'POST', '/api/swaps', { targetId: 2, quantity: 1, message: 3 }, T, 400],
  ['propose: unknown member', 'POST', '/api/swaps', { targetId: 987654, quantity: 1, message: '' }, T, 404],
  ['act: id is not a number', 'POST', '/api/swaps/abc/accept', {}, T, 404],
  ['act: unknown id', 'POST', '/api/swaps/999999/accept', {}, T, 404],
  ['act: SQL in the id', 'POST', '/api/swaps/1%20OR%201=1/accept', {}, T, 404],
  ['act: unknown action', 'POST', () => `/api/swaps/${swapId}/explode`, {}, T, 400],
  ["act: another member's swap", 'POST', () => `/api/swaps/${swapId}/cancel`, {}, T, 404],
  [
    'password: new password is a number',
    'POST',
    '/api/me/password',
    { currentPassword: 'correct horse', newPassword: 123456 },
    T,
    400,
  ],
  ['password: current password missing', 'POST', '/api/me/password', { newPassword: 'abcdefg' }, T, 400],
  ['available: unknown sort', 'GET', '/api/swaps/available?q=&sort=1;DROP', undefined, T, 400],
  ['kick connect: bad token', 'GET', '/api/kick/connect', undefined, 'bad', 401],
  ['stats: bearer word only', 'GET', '/api/me/stats', undefined, '', 401],
];

describe('bad input', () => {
  for (const [what, method, p, body, token, status] of cases) {
    test(what, async () => {
      const before = await storeFingerprint();
      const r = await call(server.clubUrl, method, typeof p === 'function' ? p() : p, {
        token: token === T ? member.token : token,
        ...(typeof body === 'string' ? { rawBody: body } : body === undefined ? {} : { body }),
      });
      assert.equal(r.status, status, r.text);
      assert.equal(typeof r.json?.error, 'string', r.text);
      assert.ok(r.json.error.length > 0);
      assert.equal(await storeFingerprint(), before, 'nothing written');
    });
  }

  test('the check above does see writes', async () => {
    const before = await storeFingerprint();
    await call(server.clubUrl, 'POST', '/api/heartbeat', {
      token: member.token,
      body: { stream: null, viewers: 0 },
    });
    await call(server.clubUrl, 'POST', '/api/offline', {
      token: member.token,
      body: {},
    });
    assert.notEqual(await storeFingerprint(), before);
  });

  test('the server is still up and the member unchanged', async () => {
    const me = await call(server.clubUrl, 'GET', '/api/auth/me', {
      token: member.token,
    });
    assert.equal(me.json.user.name, member.name);
    const profile = await call(server.clubUrl, 'GET', '/api/swaps/profile', {
      token: member.token,
    });
    assert.deepEqual(profile.json, {
      available: false,
      quantity: 1,
      autoAccept: false,
      message: '',
    });
  });
});

describe('SQL metacharacters are plain data', () => {
  const nasty = `Robert'); DROP TABLE users; -- "%_\\`;
  test('in every text field they are stored and returned as sent', async () => {
    const email = `o'brien+${Date.now()}@example.test`;
    const reg = await call(server.clubUrl, 'POST', '/api/auth/register', {
      body: { email, name: nasty, password: `${nasty}pw`, country: "'-" },
    });
    assert.equal(reg.status, 201, reg.text);
    assert.equal(reg.json.user.name, nasty);
    const token = await login(server, email, `${nasty}pw`);
    const profile = {
      available: true,
      quantity: 3,
      autoAccept: false,
      message: nasty,
      [nasty]: nasty,
    };
    await call(server.clubUrl, 'PUT', '/api/swaps/profile', {
      token,
      body: profile,
    });
    assert.deepEqual((await call(server.clubUrl, 'GET', '/api/swaps/profile', { token })).json, profile);
    const found = await call(
      server.clubUrl,
      'GET',
      `/api/swaps/available?q=${encodeURIComponent("ert'); DROP")}&sort=recent`,
      { token: member.token },
    );
    assert.deepEqual(
      found.json.items.map((i) => i.name),
      [nasty],
    );
    const wild = await call(server.clubUrl, 'GET', `/api/swaps/available?q=${encodeURIComponent('%')}&sort=recent`, {
      token: member.token,
    });
    assert.deepEqual(
      wild.json.items.map((i) => i.name),
      [nasty],
      "'%' is not a wildcard",
    );
    const target = found.json.items[0].userId;
    const proposed = await call(server.clubUrl, 'POST', '/api/swaps', {
      token: member.token,
      body: { targetId: target, quantity: 1, message: nasty },
    });
    assert.equal(proposed.status, 201);
    const feed = await openFeed(feedUrl(server, 'swaps', token));
    const lists = await feed.next();
    feed.close();
    assert.equal(lists.active[0].message, nasty);
    assert.ok(await login(server, server.accounts[0].email, server.accounts[0].password), 'users table intact');
  });
});
