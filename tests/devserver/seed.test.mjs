// The demo members of `make run` are seeded once: a later start keeps them, with a password
// changed since, and the list of first passwords stays readable by its owner only.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { devserverBinary, startDevserver } from '../support/devserver.mjs';
import { call, login } from './client.mjs';

const script = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/demo-accounts.sh');
const accounts = async (dataDir) => (await promisify(execFile)(script, [devserverBinary(), dataDir])).stdout;
const parse = (text) =>
  text
    .trim()
    .split('\n')
    .map((line) => line.split(' '));

let server;
before(async () => {
  server = await startDevserver();
});
after(async () => server?.stop());

test('a second start keeps the demo members and a changed password', async () => {
  const list = path.join(server.dataDir, 'demo-accounts.txt');
  const first = await accounts(server.dataDir);
  const seeded = parse(await readFile(list, 'utf8'));
  assert.ok(seeded.length >= 5, 'every demo member is listed');
  for (const [email, password] of seeded) assert.match(first, new RegExp(`^  ${email} ${password}$`, 'm'));
  assert.equal((await stat(list)).mode & 0o777, 0o600);

  const [email, password] = seeded.find(([e]) => e === 'demo@lumora.test');
  const token = await login(server, email, password);
  const changed = await call(server.clubUrl, 'POST', '/api/me/password', {
    token,
    body: { currentPassword: password, newPassword: 'changed in the profile' },
  });
  assert.equal(changed.status, 200);

  await server.restart();
  const second = await accounts(server.dataDir);
  assert.doesNotMatch(second, new RegExp(password), 'no password is printed again');
  assert.match(second, new RegExp(`listed in ${list.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));
  assert.deepEqual(parse(await readFile(list, 'utf8')), seeded, 'the list is kept');
  assert.equal((await stat(list)).mode & 0o777, 0o600);

  assert.ok(await login(server, email, 'changed in the profile'));
  const old = await call(server.clubUrl, 'POST', '/api/auth/login', { body: { email, password } });
  assert.equal(old.status, 401, 'the first password no longer works');
  const [otherEmail, otherPassword] = seeded.find(([e]) => e !== email);
  assert.ok(await login(server, otherEmail, otherPassword), 'the other members keep theirs');
});
