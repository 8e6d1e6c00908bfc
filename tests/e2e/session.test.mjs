// The stored session in the real client: a token kept across a restart is validated at start and
// opens the main frame; one the club server no longer knows is dropped without a word.
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';

import { startDevserver } from '../support/devserver.mjs';
import { launchShell } from '../support/shell.mjs';
import { signIn } from '../support/signIn.mjs';

const TOKEN = `return localStorage.getItem('lm_desktop_token')`;

describe('stored session in the shell', () => {
  let server;
  let home;
  after(async () => {
    await server?.stop();
    if (home) await rm(home, { recursive: true, force: true });
  });

  test('a stored token is validated at start; a rejected one is dropped silently', { timeout: 180000 }, async () => {
    server = await startDevserver({ fixedPorts: true, seed: true });
    home = await mkdtemp(path.join(tmpdir(), 'lumora-session-'));
    const first = await launchShell({ home });
    await signIn(first, server.accounts[0]);
    const token = await first.executeScript(TOKEN);
    assert.ok(token, 'the token is stored');
    await first.quit();

    // Same user, same server: the stored token opens the frame again.
    const second = await launchShell({ home });
    await second.waitFor('return !!document.querySelector("[data-pane=lives]")', { timeout: 20000 });
    assert.equal(await second.executeScript(TOKEN), token);
    await second.quit();

    // A server that no longer knows the token: the sign-in screen stays, no message, token gone.
    await server.stop();
    server = await startDevserver({ fixedPorts: true });
    const third = await launchShell({ home });
    await third.waitFor(`return localStorage.getItem('lm_desktop_token') === null`, { timeout: 20000 });
    assert.equal(await third.executeScript('return !!document.querySelector("#auth-email")'), true);
    assert.equal(await third.executeScript('return !!document.querySelector("[data-pane=lives]")'), false);
    assert.equal(await third.executeScript('return document.querySelector(".err").textContent'), '');
    await third.quit();
  });
});
