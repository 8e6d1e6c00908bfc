// The installed Debian package as a member runs it: `lumora` from the PATH, under its own Xvfb,
// against the local club server that the package's build is pointed at. Run by
// scripts/test.d/70-package.sh after `apt-get install`; the dev build (LUMORA_BUILD_DIR) serves
// the dev server and, driven through WebKitWebDriver, the reference pictures of the screens.
//
// LUMORA_PACKAGE_HOME: the member's home for the installed program (the layer checks its
// data folder after removal). LUMORA_PACKAGE_OUT: where the screenshots are kept.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { chmod, copyFile, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { startDevserverWhenFree } from '../../../tests/support/devserver.mjs';
import { launchShell } from '../../../tests/support/shell.mjs';
import { until } from '../../../tests/support/until.mjs';
import { startXvfb } from '../../../tests/support/xvfb.mjs';

const run = promisify(execFile);
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const releaseTool = path.join(repoRoot, 'scripts/release');
const devKey = path.join(repoRoot, 'build/dev-update-key/minisign.key');
const home = process.env.LUMORA_PACKAGE_HOME;
const out = process.env.LUMORA_PACKAGE_OUT;
const debType = 'application/vnd.debian.binary-package';
const signatureRefused =
  'Não foi possível atualizar: The signature was created with a different key than the one provided';

const sha256 = async (file) =>
  createHash('sha256')
    .update(await readFile(file))
    .digest('hex');
const sh = (s) => `'${s.replaceAll("'", "'\\''")}'`;

const x11 = (display, cmd, args) => run(cmd, args, { env: { ...process.env, DISPLAY: display } });

async function mainWindow(display) {
  try {
    const { stdout } = await x11(display, 'xdotool', ['search', '--onlyvisible', '--name', '^Lumora$']);
    return stdout.trim().split('\n')[0] || null;
  } catch {
    return null; // not mapped yet
  }
}

async function screenshot(display, windowId, file) {
  await x11(display, 'import', ['-window', windowId, file]);
  return file;
}

// The window's _NET_WM_ICON (its first, largest image) as a PNG.
async function windowIcon(display, windowId, file) {
  const { stdout } = await x11(display, 'xprop', [
    '-id',
    windowId,
    '-notype',
    '-f',
    '_NET_WM_ICON',
    '32c',
    '_NET_WM_ICON',
  ]);
  const [w, h, ...argb] = stdout
    .replace(/^[^=]*=/, '')
    .split(',')
    .map(Number);
  assert.ok(w > 0 && h > 0, `the window carries an icon: ${stdout.slice(0, 80)}`);
  const rgba = Buffer.alloc(w * h * 4);
  for (let i = 0; i < w * h; i += 1) {
    const p = argb[i] >>> 0;
    rgba.writeUInt32BE(((p << 8) | (p >>> 24)) >>> 0, i * 4);
  }
  await new Promise((resolve, reject) => {
    const child = execFile('convert', ['-size', `${w}x${h}`, '-depth', '8', 'rgba:-', file], (e) =>
      e ? reject(e) : resolve(),
    );
    child.stdin.end(rgba);
  });
  return file;
}

// Share of pixels that differ by more than a little (anti-aliasing, a blinking caret);
// 1 when the sizes differ.
async function difference(a, b) {
  const { stderr } = await run('compare', ['-metric', 'AE', '-fuzz', '4%', a, b, 'null:']).catch((e) => e);
  const count = Number(String(stderr).trim().split(/\s/)[0]);
  const { stdout } = await run('identify', ['-format', '%w %h', a]);
  const [w, h] = stdout.split(' ').map(Number);
  return Number.isFinite(count) ? count / (w * h) : 1;
}

// The same screen within 1% of its pixels.
const SAME = 0.01;

// The dev build, driven, on the screen `ready` waits for: its picture, the reference.
async function reference(name, ready, options = {}) {
  const app = await launchShell(options);
  try {
    await app.waitFor(ready, { timeout: 30000 });
    const id = await until(() => mainWindow(app.display), 'the reference window');
    // The banner and fonts settle.
    await new Promise((r) => setTimeout(r, 500));
    return await screenshot(app.display, id, path.join(out, `reference-${name}.png`));
  } finally {
    await app.quit();
  }
}

// `lumora` as the PATH finds it, as the member `home`, with `env` added.
async function startInstalled({ env = {} } = {}) {
  const xvfb = await startXvfb();
  const childEnv = {
    ...process.env,
    ...env,
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    GDK_BACKEND: 'x11',
  };
  delete childEnv.WAYLAND_DISPLAY;
  delete childEnv.WEBKIT_INSPECTOR_SERVER;
  const child = spawn('lumora', [], { env: childEnv, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    display: xvfb.display,
    child,
    exited,
    stderr: () => stderr,
    running: () => child.exitCode === null && child.signalCode === null,
    // Waits until the window shows the reference's screen; keeps the last picture as `name`.
    async shows(name, referencePicture, timeout = 60000) {
      const file = path.join(out, `installed-${name}.png`);
      let last = 1;
      await until(
        async () => {
          const id = await mainWindow(xvfb.display);
          if (!id) return false;
          await screenshot(xvfb.display, id, file);
          last = await difference(file, referencePicture);
          return last < SAME;
        },
        `the installed program to show ${name} (last difference ${(last * 100).toFixed(1)}%)`,
        timeout,
      ).catch((error) => {
        throw new Error(`${error.message}\n${stderr}`);
      });
      return file;
    },
    async stop() {
      if (this.running()) child.kill('SIGTERM');
      await exited;
      xvfb.child.kill('SIGTERM');
    },
  };
}

// A real package one version newer: the update the club publishes.
async function newerPackage(dir) {
  const stage = path.join(dir, 'stage');
  await mkdir(path.join(stage, 'DEBIAN'), { recursive: true });
  await mkdir(path.join(stage, 'usr/share/doc/lumora'), { recursive: true });
  await writeFile(
    path.join(stage, 'DEBIAN/control'),
    'Package: lumora\nVersion: 0.2.0\nArchitecture: amd64\nMaintainer: The Lumora developers <maintainers@lumora.invalid>\nDescription: test release\n stand-in for the next release\n',
  );
  await writeFile(path.join(stage, 'usr/share/doc/lumora/README'), 'Lumora 0.2.0\n'.repeat(20000));
  const deb = path.join(dir, 'lumora_0.2.0_amd64.deb');
  await run('dpkg-deb', ['--root-owner-group', '--build', stage, deb]);
  return deb;
}

// The desktop's package installer, replaced by one that records what it was given.
async function standInInstaller(dir) {
  const record = path.join(dir, 'handed-over');
  const script = path.join(dir, 'package-installer');
  await writeFile(
    script,
    `#!/bin/sh\n{ printf '%s\\n' "$@"; sha256sum "$1" | cut -d' ' -f1; } > ${sh(record + '.tmp')} && mv ${sh(record + '.tmp')} ${sh(record)}\n`,
  );
  await chmod(script, 0o755);
  const apps = path.join(home, '.local/share/applications');
  await mkdir(apps, { recursive: true });
  await writeFile(
    path.join(apps, 'lumora-test-package-installer.desktop'),
    `[Desktop Entry]\nType=Application\nName=Package installer stand-in\nExec=${script} %f\nMimeType=${debType};\nNoDisplay=true\n`,
  );
  await mkdir(path.join(home, '.config'), { recursive: true });
  await writeFile(
    path.join(home, '.config/mimeapps.list'),
    `[Default Applications]\n${debType}=lumora-test-package-installer.desktop\n`,
  );
  return record;
}

describe('the installed package', { skip: !home || !out ? 'run by scripts/test.d/70-package.sh' : false }, () => {
  let devserver;
  let scratch;
  let releases;
  let signInPicture;
  before(async () => {
    await mkdir(out, { recursive: true });
    devserver = await startDevserverWhenFree();
    releases = path.join(devserver.dataDir, 'releases');
    scratch = await mkdtemp(path.join(tmpdir(), 'lumora-package-test-'));
    signInPicture = await reference('sign-in', 'return !!document.querySelector("#auth-email")');
  });
  after(async () => {
    await devserver?.stop();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  test('lumora from the PATH opens the sign-in screen, with the class and icon its entry names', async () => {
    const { stdout } = await run('sh', ['-c', 'command -v lumora']);
    assert.equal(stdout.trim(), '/usr/bin/lumora');

    const app = await startInstalled();
    try {
      await app.shows('sign-in', signInPicture);
      const id = await mainWindow(app.display);
      // The dock groups the window with its entry by the class the entry names.
      const entry = await readFile('/usr/share/applications/lumora.desktop', 'utf8');
      const wmClass = /^StartupWMClass=(.*)$/m.exec(entry)[1];
      // The menu speaks the interface's three languages.
      for (const key of ['Name[pt]', 'Name[es]', 'Comment[pt]', 'Comment[es]'])
        assert.match(entry, new RegExp(`^${key.replace(/[[\]]/g, '\\$&')}=.+$`, 'm'), key);
      const { stdout: cls } = await x11(app.display, 'xprop', ['-id', id, '-notype', 'WM_CLASS']);
      assert.equal(cls.trim().split(', ')[1], `"${wmClass}"`, cls);
      // Its icon, as docks and switchers draw it, is the menu entry's.
      const icon = await windowIcon(app.display, id, path.join(out, 'installed-window-icon.png'));
      const entryIcon = '/usr/share/icons/hicolor/128x128/apps/lumora.png';
      assert.ok((await difference(icon, entryIcon)) < 0.02, `${icon} is not ${entryIcon}`);
      assert.ok(existsSync(path.join(home, '.local/share/lumora.desktop')), 'the data folder');
    } finally {
      await app.stop();
    }
  });

  test('a newer signed package is handed to the package installer and the client ends', async () => {
    const dir = path.join(scratch, 'newer');
    const temp = path.join(dir, 'tmp');
    await mkdir(temp, { recursive: true });
    const deb = await newerPackage(dir);
    const record = await standInInstaller(dir);
    await run(releaseTool, [
      '--deb',
      deb,
      '--key',
      devKey,
      '--version',
      '0.2.0',
      '--releases',
      releases,
      '--base-url',
      devserver.clubUrl,
    ]);

    const app = await startInstalled({ env: { TMPDIR: temp } });
    try {
      const { code, signal } = await Promise.race([
        app.exited,
        new Promise((_, reject) => setTimeout(() => reject(new Error(`still running\n${app.stderr()}`)), 60000)),
      ]);
      assert.deepEqual({ code, signal }, { code: 0, signal: null });
      await until(() => existsSync(record), 'the package installer stand-in to be started');
      const [file, hash] = (await readFile(record, 'utf8')).trim().split('\n');
      assert.match(
        file,
        new RegExp(`^${temp}/Lumora-0\\.2\\.0-updater-[A-Za-z0-9]{6}/Lumora-0\\.2\\.0-installer\\.deb$`),
      );
      assert.equal(hash, await sha256(path.join(releases, 'lumora_0.2.0_amd64.deb')));
    } finally {
      await app.stop();
      await rm(path.join(releases, 'latest.json'), { force: true });
      await rm(path.join(home, '.config/mimeapps.list'), { force: true });
    }
  });

  test('a package signed with another key shows the error and is handed to nobody', async () => {
    const dir = path.join(scratch, 'other-key');
    const temp = path.join(dir, 'tmp');
    await mkdir(temp, { recursive: true });
    const deb = await newerPackage(dir);
    const record = await standInInstaller(dir);
    await run('minisign', ['-G', '-W', '-f', '-p', path.join(dir, 'other.pub'), '-s', path.join(dir, 'other.key')]);
    // The dev build (the Windows key) gets a setup signed with the same wrong key: its banner
    // is the picture the installed program must show.
    const setup = path.join(dir, 'setup.exe');
    await writeFile(setup, Buffer.concat([Buffer.from('MZ'), Buffer.alloc(64 * 1024, 1)]));
    await run(releaseTool, [
      '--installer',
      setup,
      '--platforms',
      'windows-x86_64-nsis',
      '--deb',
      deb,
      '--key',
      path.join(dir, 'other.key'),
      '--version',
      '0.2.0',
      '--releases',
      releases,
      '--base-url',
      devserver.clubUrl,
    ]);
    try {
      const refused = await reference(
        'signature-refused',
        `const b = document.querySelector(".update-banner"); return b && b.textContent === ${JSON.stringify(signatureRefused)}`,
        { env: { TMPDIR: temp } },
      );
      const app = await startInstalled({ env: { TMPDIR: temp } });
      try {
        await app.shows('signature-refused', refused);
        assert.ok(app.running(), 'the client keeps running');
        assert.equal(existsSync(record), false, 'nothing was handed over');
        assert.deepEqual(
          (await readdir(temp)).filter((n) => n.startsWith('Lumora')),
          [],
        );
      } finally {
        await app.stop();
      }
    } finally {
      await rm(path.join(releases, 'latest.json'), { force: true });
      await rm(path.join(home, '.config/mimeapps.list'), { force: true });
    }
  });

  test('with no package installer the banner shows the error and nothing is run', async (t) => {
    const { stdout: handlers } = await run('gio', ['mime', debType]).catch((e) => e);
    if (!/^No default applications/.test(handlers)) {
      t.skip(`this machine has an installer for ${debType}`);
      return;
    }
    const dir = path.join(scratch, 'no-installer');
    const temp = path.join(dir, 'tmp');
    await mkdir(temp, { recursive: true });
    const deb = await newerPackage(dir);
    await run(releaseTool, [
      '--deb',
      deb,
      '--key',
      devKey,
      '--version',
      '0.2.0',
      '--releases',
      releases,
      '--base-url',
      devserver.clubUrl,
    ]);
    try {
      const app = await startInstalled({ env: { TMPDIR: temp } });
      try {
        // No reference picture here (the dev build has no package path): the window leaves the
        // sign-in picture for a banner and then holds still. The picture is kept to be looked at.
        const file = path.join(out, 'installed-no-installer.png');
        const previous = path.join(dir, 'previous.png');
        await until(
          async () => {
            const id = await mainWindow(app.display);
            if (!id) return false;
            await screenshot(app.display, id, file);
            const settled =
              existsSync(previous) &&
              (await difference(file, signInPicture)) >= SAME &&
              (await difference(file, previous)) < 0.001;
            await copyFile(file, previous);
            if (!settled) await new Promise((r) => setTimeout(r, 1000));
            return settled;
          },
          'a banner that holds still',
          60000,
        );
        assert.ok(app.running(), 'the client keeps running');
        assert.deepEqual(
          (await readdir(temp)).filter((n) => n.startsWith('Lumora')),
          [],
          'the package was not left behind',
        );
      } finally {
        await app.stop();
      }
    } finally {
      await rm(path.join(releases, 'latest.json'), { force: true });
    }
  });
});
