// Input without bounds is refused or bounded, and the server keeps serving everyone else: a
// chunked body (which the body limit cannot see) gets 411 unread, connections that send
// nothing hold no one up, and counters kept per requested slug stop growing at their cap.
import assert from 'node:assert/strict';
import { connect } from 'node:tls';
import { after, before, test } from 'node:test';

import { startDevserver } from '../support/devserver.mjs';
import { call } from './client.mjs';

let server;
before(async () => {
  server = await startDevserver();
});
after(async () => server?.stop());

function open(url) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = connect({ host: '127.0.0.1', servername: hostname, port: Number(port) }, () => resolve(socket));
    socket.on('error', reject);
  });
}

// Writes the head and as many chunks as the server takes; resolves with the status line.
async function chunkedPost(url, path, chunks) {
  const socket = await open(url);
  let answer = '';
  socket.on('data', (d) => (answer += d));
  socket.on('error', () => undefined);
  socket.write(
    `POST ${path} HTTP/1.1\r\nHost: ${new URL(url).host}\r\nContent-Type: application/json\r\n` +
      'Transfer-Encoding: chunked\r\n\r\n',
  );
  const chunk = 'x'.repeat(16 * 1024);
  for (let i = 0; i < chunks && !socket.destroyed && !answer; i++) {
    socket.write(`${chunk.length.toString(16)}\r\n${chunk}\r\n`);
    await new Promise((r) => setImmediate(r));
  }
  const end = Date.now() + 10000;
  while (!answer.includes('\r\n') && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
  socket.destroy();
  return answer.split('\r\n')[0];
}

test('a chunked body is refused with 411 however long it runs, and others are served meanwhile', async () => {
  for (const [url, path] of [
    [server.clubUrl, '/api/auth/login'],
    [server.clubUrl, '/api/heartbeat'],
    [server.kickUrl, '/oauth/authorize'],
  ]) {
    // 64 chunks of 16 KiB: four times the body limit.
    assert.equal(await chunkedPost(url, path, 64), 'HTTP/1.1 411 Length Required', path);
  }
  const ok = await call(server.clubUrl, 'POST', '/api/auth/login', { body: { email: 'a@b.c', password: 'x' } });
  assert.equal(ok.status, 401);
});

test('connections that send nothing do not hold up a request', async () => {
  const idle = await Promise.all(Array.from({ length: 50 }, () => open(server.clubUrl)));
  try {
    const r = await call(server.clubUrl, 'GET', '/api/auth/me');
    assert.equal(r.status, 401);
  } finally {
    for (const s of idle) s.destroy();
  }
});

test('per-slug counters stop at their cap; further slugs count together', async () => {
  const slugs = Array.from({ length: 1200 }, (_, i) => `nobody-${i}`);
  for (let i = 0; i < slugs.length; i += 50) {
    await Promise.all(slugs.slice(i, i + 50).map((s) => call(server.kickUrl, 'GET', `/api/v2/channels/${s}`)));
  }
  const { channels } = (await call(server.kickUrl, 'GET', '/_devserver/requests')).json;
  const keys = Object.keys(channels);
  assert.equal(keys.length, 1001);
  assert.equal(channels['*'], 200);
  assert.equal(channels['nobody-0'], 1);
});
