// The club server killed with SIGKILL in the middle of writes loses none it has answered:
// every registration answered with a token can sign in afterwards, and every profile update
// answered 200 is there (or a later one that was under way when the process died).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startDevserver } from '../support/devserver.mjs';
import { call, newMember } from './client.mjs';

const ROUNDS = Number(process.env.LUMORA_CRASH_ROUNDS ?? 5);
const WRITERS = 6;

let server;
before(async () => {
  server = await startDevserver();
});
after(async () => server?.stop());

const profile = (n) => ({ available: true, quantity: 1, autoAccept: false, message: `update ${n}` });

test(`kill -9 during writes loses no answered write (${ROUNDS} rounds)`, async () => {
  const members = [];
  for (let i = 0; i < WRITERS; i++) members.push({ ...(await newMember(server, 'Crash')), acked: 0 });
  const registered = [];
  let lost = 0;
  for (let round = 1; round <= ROUNDS; round++) {
    let running = true;
    // Each writer alternates a registration and a profile update until the process dies.
    const writers = members.map(async (m, w) => {
      for (let n = m.acked + 1; running; n++) {
        try {
          const email = `crash-${round}-${w}-${n}@example.test`;
          const r = await call(server.clubUrl, 'POST', '/api/auth/register', {
            body: { email, name: `Crash ${w}`, password: 'crash-password', country: 'BR' },
          });
          if (r.status === 200 && r.json?.token) registered.push(email);
          const u = await call(server.clubUrl, 'PUT', '/api/swaps/profile', { token: m.token, body: profile(n) });
          if (u.status === 200) m.acked = n;
        } catch {
          return; // the connection died with the process
        }
      }
    });
    await sleep(300 + Math.random() * 700);
    await server.crash();
    running = false;
    await Promise.all(writers);

    for (const email of registered.splice(0)) {
      const r = await call(server.clubUrl, 'POST', '/api/auth/login', {
        body: { email, password: 'crash-password' },
      });
      if (r.status !== 200) lost++;
    }
    for (const m of members) {
      const r = await call(server.clubUrl, 'GET', '/api/swaps/profile', { token: m.token });
      const stored = Number(/^update (\d+)$/.exec(r.json?.message ?? '')?.[1] ?? 0);
      if (stored < m.acked) lost++;
      m.acked = Math.max(m.acked, stored);
    }
  }
  assert.equal(lost, 0, `${lost} answered writes lost over ${ROUNDS} rounds`);
});
