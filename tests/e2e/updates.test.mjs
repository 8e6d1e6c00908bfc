// Self-update in the real client against the local club server: a newer signed release
// published with scripts/release is found at start, downloaded without a click, verified,
// written and started; the program ends with 0 and the stand-in installer puts the program back
// and starts it again. A release signed with another key shows the banner's error line and
// leaves nothing on disk.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chmod, copyFile, mkdir, mkdtemp, readdir, readFile, rm, stat, unlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { startDevserverWhenFree } from '../support/devserver.mjs';
import { launchShell, shellBinary } from '../support/shell.mjs';
import { until as untilWithin } from '../support/until.mjs';

const run = promisify(execFile);
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const releaseTool = path.join(repoRoot, 'scripts/release');
// The key the dev build trusts, made at setup.
const devKey = path.join(repoRoot, 'build/dev-update-key/minisign.key');

const until = (check, what, timeout = 30000) => untilWithin(check, what, timeout);

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

const sh = (s) => `'${s.replaceAll("'", "'\\''")}'`;

// A zipped installer whose setup.exe is a shell script: it records its arguments (NUL
// separated), replaces the program file, takes the release down as an installed one would
// no longer be newer, and starts the program again with the arguments after /ARGS.
async function standInInstaller(dir, { program, payload, releases }) {
  const work = path.join(dir, 'installer');
  await mkdir(work, { recursive: true });
  const record = path.join(dir, 'installer-args');
  const pidFile = path.join(dir, 'restarted-pid');
  const script = `#!/bin/sh
printf '%s\\0' "$@" > ${sh(record)}
cp ${sh(payload)} ${sh(program + '.new')} && chmod 755 ${sh(program + '.new')} && mv -f ${sh(program + '.new')} ${sh(program)}
rm -f ${sh(path.join(releases, 'latest.json'))}
shift 4
unset WEBKIT_INSPECTOR_SERVER
${sh(program)} "$@" >/dev/null 2>&1 &
echo $! > ${sh(pidFile)}
`;
  await writeFile(path.join(work, 'setup.exe'), script);
  await writeFile(path.join(work, 'README.txt'), 'Lumora test release\n');
  // Some bulk, so the download comes in many pieces.
  await writeFile(path.join(work, 'padding.bin'), Buffer.alloc(3 << 20, 7));
  const zip = path.join(dir, 'setup.zip');
  await run('zip', ['-q', '-0', zip, 'setup.exe', 'README.txt', 'padding.bin'], { cwd: work });
  return { zip, record, pidFile };
}

// A setup program's first bytes and some bulk: enough to be taken for one, never run.
async function fakeSetup(dir) {
  const installer = path.join(dir, 'setup.exe');
  await writeFile(installer, Buffer.concat([Buffer.from('MZ'), Buffer.alloc(64 * 1024, 1)]));
  return installer;
}

async function publish({ installer, key, releases, clubUrl, name, version = '0.2.0' }) {
  await run(releaseTool, [
    '--installer',
    installer,
    '--key',
    key,
    '--version',
    version,
    '--releases',
    releases,
    '--base-url',
    clubUrl,
    '--name',
    name,
    '--platforms',
    'windows-x86_64-nsis,linux-x86_64',
  ]);
}

// The banner's figures as the page shows them, kept in the page as they change.
const watchPercentages = `
  window.__pcts = [];
  const note = () => {
    const el = document.querySelector('.update-banner .small');
    const t = el && el.textContent;
    if (t && window.__pcts[window.__pcts.length - 1] !== t) window.__pcts.push(t);
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  note();
  return true;`;

const updaterFolders = async (dir) => (await readdir(dir)).filter((n) => n.startsWith('Lumora-0.2.0-updater-'));

describe('self-update', () => {
  let devserver;
  let scratch;
  before(async () => {
    devserver = await startDevserverWhenFree();
    scratch = await mkdtemp(path.join(tmpdir(), 'lumora-update-e2e-'));
  });
  after(async () => {
    await devserver?.stop();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  test('a newer signed release installs itself and the program comes back', async () => {
    const releases = path.join(devserver.dataDir, 'releases');
    const dir = path.join(scratch, 'good');
    const installDir = path.join(dir, 'install dir');
    const temp = path.join(dir, 'tmp');
    await mkdir(installDir, { recursive: true });
    await mkdir(temp, { recursive: true });
    // The program runs from a copy the installer may replace; a wrapper notes its exit code.
    const program = path.join(installDir, 'lumora');
    await copyFile(shellBinary(), program);
    await chmod(program, 0o755);
    const before = await stat(program);
    const exitFile = path.join(dir, 'exit-code');
    const wrapper = path.join(dir, 'run-lumora');
    await writeFile(wrapper, `#!/bin/sh\n${sh(program)} "$@"\necho $? > ${sh(exitFile)}\n`);
    await chmod(wrapper, 0o755);

    const { zip, record, pidFile } = await standInInstaller(dir, { program, payload: shellBinary(), releases });
    const name = 'Lumora-0.2.0-setup.zip';
    await writeFile(path.join(releases, `${name}.hold`), '');
    await writeFile(path.join(releases, `${name}.slow`), '');
    await publish({ installer: zip, key: devKey, releases, clubUrl: devserver.clubUrl, name });

    const args = ['--lumora-update-marker', 'two words', '', 'a/b'];
    const app = await launchShell({ binary: wrapper, args, env: { TMPDIR: temp } });
    let restartedPid;
    try {
      // Found at start and downloading without a click; the server holds the file back.
      await app.waitFor(
        'const b = document.querySelector(".update-banner"); return b && b.textContent === "Baixando atualização 0.2.0…0%"',
        { timeout: 30000 },
      );
      await app.executeScript(watchPercentages);
      await unlink(path.join(releases, `${name}.hold`));
      let seen = [];
      await until(async () => {
        try {
          seen = await app.executeScript('return window.__pcts');
          return false;
        } catch {
          return true; // the page is gone: the program has ended
        }
      }, 'the program to end after the install');

      const figures = seen.map((t) => Number(t.replace('%', '')));
      assert.ok(figures.length >= 3, `rising percentages, saw ${seen.join(' ')}`);
      for (let i = 1; i < figures.length; i += 1) assert.ok(figures[i] > figures[i - 1], seen.join(' '));

      await until(() => existsSync(exitFile), 'the exit code');
      assert.equal((await readFile(exitFile, 'utf8')).trim(), '0');

      // Written into a fresh temporary folder and started with the program's own arguments.
      const folders = await updaterFolders(temp);
      assert.equal(folders.length, 1);
      assert.match(folders[0], /^Lumora-0\.2\.0-updater-[A-Za-z0-9]{6}$/);
      assert.ok(existsSync(path.join(temp, folders[0], 'setup.exe')));
      await until(() => existsSync(pidFile), 'the installer to run');
      const recorded = (await readFile(record, 'utf8')).split('\0').slice(0, -1);
      assert.deepEqual(recorded, ['/P', '/R', '/UPDATE', '/ARGS', ...args]);

      // The program file was replaced, and the program started again comes up.
      assert.notEqual((await stat(program)).ino, before.ino);
      restartedPid = Number((await readFile(pidFile, 'utf8')).trim());
      await until(async () => (await app.windowLabels()).includes('main'), 'the restarted window', 60000);
      assert.ok(alive(restartedPid), 'the restarted program keeps running');
      const cmdline = (await readFile(`/proc/${restartedPid}/cmdline`, 'utf8')).split('\0').slice(0, -1);
      assert.deepEqual(cmdline, [program, ...args]);
    } finally {
      if (restartedPid && alive(restartedPid)) process.kill(restartedPid, 'SIGTERM');
      await app.quit();
    }
  });

  // Releases the client must refuse after download: the banner shows the error, nothing of the
  // installer is written and the program keeps running. Each case publishes its release.
  const refused = [
    {
      name: 'a release signed with another key',
      error: 'The signature was created with a different key than the one provided',
      async publishIn(dir, releases) {
        await run('minisign', ['-G', '-W', '-f', '-p', path.join(dir, 'other.pub'), '-s', path.join(dir, 'other.key')]);
        await publish({
          installer: await fakeSetup(dir),
          key: path.join(dir, 'other.key'),
          releases,
          clubUrl: devserver.clubUrl,
          name: 'Lumora-0.2.0-other.exe',
        });
      },
    },
    {
      // Signed with the trusted key as release 0.1.0; the manifest, which is not signed, is
      // then rewritten to offer it as 9.9.9.
      name: 'a genuine old release offered as a newer version',
      error: 'The update was refused: the installer is signed as version 0.1.0, but the update offers version 9.9.9',
      async publishIn(dir, releases) {
        const installer = await fakeSetup(dir);
        await publish({
          installer,
          key: devKey,
          releases,
          clubUrl: devserver.clubUrl,
          name: 'Lumora-0.1.0-old.exe',
          version: '0.1.0',
        });
        const manifestFile = path.join(releases, 'latest.json');
        const manifest = JSON.parse(await readFile(manifestFile, 'utf8'));
        await writeFile(manifestFile, JSON.stringify({ ...manifest, version: '9.9.9' }));
      },
    },
  ];

  for (const [index, c] of refused.entries()) {
    test(`${c.name} shows the error and writes nothing`, async () => {
      const releases = path.join(devserver.dataDir, 'releases');
      const dir = path.join(scratch, `refused-${index}`);
      const temp = path.join(dir, 'tmp');
      await mkdir(temp, { recursive: true });
      await c.publishIn(dir, releases);

      const app = await launchShell({ env: { TMPDIR: temp } });
      try {
        const text = await app.waitFor(
          'const b = document.querySelector(".update-banner"); return b && b.textContent.startsWith("Não") && b.textContent',
          { timeout: 30000 },
        );
        assert.equal(text, `Não foi possível atualizar: ${c.error}`);
        assert.deepEqual(
          (await readdir(temp)).filter((n) => n.startsWith('Lumora')),
          [],
        );
        // Still running.
        assert.equal(await app.executeScript('return 1 + 1'), 2);
      } finally {
        await app.quit();
        await rm(path.join(releases, 'latest.json'), { force: true });
      }
    });
  }
});
