// @vitest-environment node
// The club client against a small real HTTP server: paths, headers, bodies and the error rules.
import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { fetchCurrentUser, login, register } from './auth';
import { setClubBaseForTests } from './clubBase';
import { getJson, postJson } from './http';
import { getKickStatus, startKickConnect } from './kick';
import { changePassword, getStats } from './me';
import { reportOffline, sendHeartbeat } from './presence';
import { actOnSwap, availablePath, listAvailableMembers, proposeSwap, saveSwapProfile } from './swaps';

interface Seen {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: string;
}
interface Reply {
  status: number;
  body?: string;
  type?: string;
}

let server: Server;
let seen: Seen[] = [];
let reply: Reply = { status: 200, body: '{}' };

beforeAll(async () => {
  server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      seen.push({ method: req.method ?? '', url: req.url ?? '', headers: req.headers, body });
      res.writeHead(reply.status, { 'Content-Type': reply.type ?? 'application/json' });
      res.end(reply.body ?? '');
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  setClubBaseForTests(`http://127.0.0.1:${(server.address() as AddressInfo).port}`);
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

beforeEach(() => {
  seen = [];
  reply = { status: 200, body: '{}' };
});

const last = () => seen[seen.length - 1];
const failure = (p: Promise<unknown>) =>
  p.then(
    () => 'resolved',
    (e: unknown) => (e instanceof Error ? e.message : `not an Error: ${String(e)}`),
  );

describe('shared error rule', () => {
  it.each([
    [
      '401 with an error body',
      { status: 401, body: '{"error":"E-mail ou senha inválidos."}' },
      'E-mail ou senha inválidos.',
    ],
    ['500 with an HTML page', { status: 500, body: '<html><body>oops</body></html>', type: 'text/html' }, 'HTTP 500'],
    ['an empty error field', { status: 400, body: '{"error":""}' }, 'HTTP 400'],
    ['502 without a body', { status: 502, body: '' }, 'HTTP 502'],
    ['a JSON body that is not an object', { status: 409, body: '"busy"' }, 'HTTP 409'],
  ])('login answered with %s', async (_case, answer, message) => {
    reply = answer;
    expect(await failure(login('a@b.c', 'pw'))).toBe(message);
  });

  it('saveSwapProfile answered 400 with an error body fails with its text', async () => {
    reply = { status: 400, body: '{"error":"quantidade inválida"}' };
    expect(await failure(saveSwapProfile('t', { available: true, quantity: 0, autoAccept: false, message: '' }))).toBe(
      'quantidade inválida',
    );
  });

  it('an empty 2xx body is an empty record, so actions count as done', async () => {
    reply = { status: 200, body: '' };
    expect(await postJson('/api/x', {})).toEqual({});
    expect(await getJson('/api/y', 't')).toEqual({});
    await expect(proposeSwap('t', { targetId: 7, quantity: 2, message: '' })).resolves.toBeUndefined();
    await expect(changePassword('t', 'old', 'new')).resolves.toBeUndefined();
  });

  it('a refused connection fails with the HTTP facility message', async () => {
    setClubBaseForTests('http://127.0.0.1:1');
    try {
      expect(await failure(getStats('t'))).toMatch(/fetch failed/);
    } finally {
      setClubBaseForTests(`http://127.0.0.1:${(server.address() as AddressInfo).port}`);
    }
  });
});

describe('own rules', () => {
  it.each([
    ['401', { status: 401, body: '{"error":"token"}' }, 'sessão inválida'],
    ['200 with a body that is not JSON', { status: 200, body: 'not json' }, /JSON/],
  ])('fetchCurrentUser answered %s fails', async (_case, answer, message) => {
    reply = answer;
    expect(await failure(fetchCurrentUser('tok'))).toMatch(message);
  });

  it('fetchCurrentUser answered 200 without a user succeeds with no user', async () => {
    reply = { status: 200, body: '{"ok":true}' };
    await expect(fetchCurrentUser('tok')).resolves.toBeUndefined();
    reply = { status: 200, body: '{"user":{"name":"Ana","email":"a@b.c","plan":"free"}}' };
    await expect(fetchCurrentUser('tok')).resolves.toEqual({ name: 'Ana', email: 'a@b.c', plan: 'free' });
  });

  it.each([
    [
      'getKickStatus non-2xx',
      () => getKickStatus('t'),
      { status: 500, body: '{"error":"x"}' },
      'falha ao consultar Kick',
    ],
    ['getKickStatus non-JSON', () => getKickStatus('t'), { status: 200, body: '<html>' }, /JSON/],
    [
      'startKickConnect 503 without a body',
      () => startKickConnect('t'),
      { status: 503, body: '' },
      'falha ao iniciar conexão Kick',
    ],
    [
      'startKickConnect with an error',
      () => startKickConnect('t'),
      { status: 503, body: '{"error":"sem chave"}' },
      'sem chave',
    ],
  ])('%s', async (_case, op, answer, message) => {
    reply = answer;
    expect(await failure(op())).toMatch(message);
  });

  it('startKickConnect gives the url field', async () => {
    reply = { status: 200, body: '{"url":"https://kick.example/oauth?s=1"}' };
    await expect(startKickConnect('t')).resolves.toBe('https://kick.example/oauth?s=1');
  });
});

describe('requests', () => {
  it.each([
    ['login', () => login('a@b.c', ' pw '), 'POST', '/api/auth/login', '{"email":"a@b.c","password":" pw "}'],
    [
      'register',
      () => register({ country: 'BR', password: 'pw', name: 'Ana', email: 'a@b.c' }),
      'POST',
      '/api/auth/register',
      '{"email":"a@b.c","name":"Ana","password":"pw","country":"BR"}',
    ],
  ])('%s sends its body in field order without Authorization', async (_case, op, method, path, body) => {
    await op();
    expect(last()).toMatchObject({ method, url: path, body });
    expect(last().headers['content-type']).toBe('application/json');
    expect(last().headers.authorization).toBeUndefined();
  });

  it.each([
    [
      'heartbeat',
      () => sendHeartbeat('tok', { stream: null, viewers: 0 }),
      'POST',
      '/api/heartbeat',
      '{"stream":null,"viewers":0}',
    ],
    ['offline', () => reportOffline('tok'), 'POST', '/api/offline', '{}'],
    ['me', () => fetchCurrentUser('tok'), 'GET', '/api/auth/me', ''],
    ['kick status', () => getKickStatus('tok'), 'GET', '/api/kick/me', ''],
    ['swap action', () => actOnSwap('tok', 42, 'confirm'), 'POST', '/api/swaps/42/confirm', '{}'],
    [
      'proposal',
      () => proposeSwap('tok', { message: 'oi', quantity: 3, targetId: 'u7' }),
      'POST',
      '/api/swaps',
      '{"targetId":"u7","quantity":3,"message":"oi"}',
    ],
    [
      'password',
      () => changePassword('tok', 'a', 'b'),
      'POST',
      '/api/me/password',
      '{"currentPassword":"a","newPassword":"b"}',
    ],
    [
      'profile save keeps unknown fields',
      () => saveSwapProfile('tok', { available: true, quantity: 2, autoAccept: false, message: '', tier: 1 }),
      'PUT',
      '/api/swaps/profile',
      '{"available":true,"quantity":2,"autoAccept":false,"message":"","tier":1}',
    ],
    [
      'browse with a query',
      () => listAvailableMembers('tok', 'a b&c', 'qty'),
      'GET',
      '/api/swaps/available?q=a%20b%26c&sort=qty',
      '',
    ],
    ['browse by default', () => listAvailableMembers('tok'), 'GET', '/api/swaps/available?q=&sort=recent', ''],
  ])('%s carries the bearer token', async (_case, op, method, path, body) => {
    await op();
    expect(last()).toMatchObject({ method, url: path, body });
    expect(last().headers.authorization).toBe('Bearer tok');
  });

  it('the query keeps letters, digits and the nine marks, and encodes the rest as UTF-8', () => {
    // Checked on the path as written: on the wire the URL parser also escapes the apostrophe.
    expect(availablePath("aZ09-_.!~*'() é/+?#%", 'recent')).toBe(
      "/api/swaps/available?q=aZ09-_.!~*'()%20%C3%A9%2F%2B%3F%23%25&sort=recent",
    );
  });

  it('GET requests carry no content type', async () => {
    await getStats('tok');
    expect(last().headers['content-type']).toBeUndefined();
  });

  it('a swap id cannot leave its own path', async () => {
    await actOnSwap('tok', '../../me/password', 'cancel');
    expect(last().url).toBe('/api/swaps/..%2F..%2Fme%2Fpassword/cancel');
  });
});
