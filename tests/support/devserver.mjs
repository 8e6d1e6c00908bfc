// Starts the local club server and Kick stand-in for end-to-end tests.
//
//   const server = await startDevserver({ seed: true });
//   server.clubUrl, server.kickUrl, server.accounts[0].email / .password
//   await server.admin('live', 'anaplays', 'off');
//   await server.restart();   // same data, same ports
//   await server.crash();     // kill -9, then start again: same data, same ports
//   startDevserver({ breaks: 8 })  // every broadcast restarts about every 8 s (a discontinuity)
//   startDevserver({ tokenLifetime: 30, variantLifetime: 75 })   // playback tokens expire sooner
//   startDevserver({ shapes: 'anaplays=event-ended', bandwidth: '400:4000:30' })   // see --help
//   startDevserver({ fixedPorts: true, clubPort: 0 })  // the Kick port fixed, the club's free
//                                  // (for a front on the fixed club port: clubFront.mjs)
//   await server.stop();
import { execFile, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const fromRoot = (p) => (path.isAbsolute(p) ? p : path.join(repoRoot, p));

const buildDir = () => fromRoot(process.env.LUMORA_BUILD_DIR ?? 'build/dev');

// The "fixed" ports are the ones compiled into the build under test, so that two builds with
// their own URLs can run their end-to-end layers side by side.
function compiledPort(setting, fallback) {
  try {
    const cache = readFileSync(path.join(buildDir(), 'CMakeCache.txt'), 'utf8');
    const m = new RegExp(`^${setting}:[A-Z]+=(https://\\S+)$`, 'm').exec(cache);
    if (m && new URL(m[1]).port) return Number(new URL(m[1]).port);
  } catch {
    // no build tree: the preset's defaults
  }
  return fallback;
}

export const FIXED_CLUB_PORT = compiledPort('LUMORA_CLUB_URL', 47801);
export const FIXED_KICK_PORT = compiledPort('LUMORA_KICK_ORIGIN', 47802);

export function devserverBinary() {
  return path.join(buildDir(), 'lumora-devserver');
}

export const devCertPath = fromRoot('build/dev-cert/cert.pem');

function run(args) {
  return new Promise((resolve, reject) => {
    execFile(devserverBinary(), args, (err, stdout, stderr) => {
      if (err) reject(new Error(`lumora-devserver ${args[0]} failed: ${stderr.trim() || err.message}`));
      else resolve(stdout);
    });
  });
}

function launch(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(devserverBinary(), args, {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    const urls = {};
    const timer = setTimeout(() => fail(new Error('lumora-devserver did not start in time')), 20000);
    function fail(e) {
      clearTimeout(timer);
      child.kill('SIGKILL');
      reject(new Error(`${e.message}\n${err}`));
    }
    child.stderr.on('data', (d) => {
      err += d;
    });
    child.stdout.on('data', (d) => {
      out += d;
      for (const line of out.split('\n')) {
        const m = /^(club|kick) (https:\/\/\S+)$/.exec(line);
        if (m) urls[m[1]] = m[2];
      }
      if (urls.club && urls.kick) {
        clearTimeout(timer);
        child.stdout.removeAllListeners('data');
        child.stdout.resume();
        resolve({ child, clubUrl: urls.club, kickUrl: urls.kick });
      }
    });
    child.on('error', fail);
    child.on('exit', (code) => fail(new Error(`lumora-devserver exited with ${code}`)));
  });
}

function terminate(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    const force = setTimeout(() => child.kill('SIGKILL'), 8000);
    child.removeAllListeners('exit');
    child.once('exit', () => {
      clearTimeout(force);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

export async function startDevserver({
  fixedPorts = false,
  approval = 'off',
  kickOauth = 'on',
  seed = false,
  breaks = 0,
  tokenLifetime,
  variantLifetime,
  shapes,
  bandwidth,
  clubPort = FIXED_CLUB_PORT,
} = {}) {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'lumora-devserver-'));
  const admin = async (...args) => run([...args, '--data', dataDir]);
  let accounts = [];
  if (seed) {
    const text = await admin('seed');
    accounts = text
      .trim()
      .split('\n')
      .map((line) => {
        const [email, password] = line.split(' ');
        return { email, password };
      });
  }

  let ports = fixedPorts ? [clubPort, FIXED_KICK_PORT] : [0, 0];
  let current;
  const start = async () => {
    current = await launch([
      'serve',
      '--data',
      dataDir,
      '--club-port',
      String(ports[0]),
      '--kick-port',
      String(ports[1]),
      '--cert',
      devCertPath,
      '--key',
      fromRoot('build/dev-cert/key.pem'),
      '--media',
      fromRoot('build/hls-fixture'),
      '--approval',
      approval,
      '--kick-oauth',
      kickOauth,
      ...(breaks > 0 ? ['--breaks', String(breaks)] : []),
      ...(tokenLifetime === undefined ? [] : ['--token-lifetime', String(tokenLifetime)]),
      ...(variantLifetime === undefined ? [] : ['--variant-lifetime', String(variantLifetime)]),
      ...(shapes ? ['--shapes', shapes] : []),
      ...(bandwidth ? ['--bandwidth', bandwidth] : []),
    ]);
    ports = [Number(new URL(current.clubUrl).port), Number(new URL(current.kickUrl).port)];
  };
  await start();
  const onExit = () => current?.child.kill('SIGKILL');
  process.on('exit', onExit);

  const server = {
    get clubUrl() {
      return current.clubUrl;
    },
    get kickUrl() {
      return current.kickUrl;
    },
    get clubPort() {
      return ports[0];
    },
    get kickPort() {
      return ports[1];
    },
    dataDir,
    accounts,
    admin,
    async stop() {
      await terminate(current.child);
      process.off('exit', onExit);
      await rm(dataDir, { recursive: true, force: true });
    },
    async restart() {
      await terminate(current.child);
      await start();
    },
    // kill -9, then start again on the same data and ports.
    async crash() {
      const { child } = current;
      child.removeAllListeners('exit');
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGKILL');
      await gone;
      await start();
    },
  };
  return server;
}

/** On the fixed ports, waiting while another run (an end-to-end test, a benchmark) holds them. */
export async function startDevserverWhenFree(options = {}) {
  for (let i = 0; ; i += 1) {
    try {
      return await startDevserver({ ...options, fixedPorts: true });
    } catch (error) {
      if (i >= 60) throw error;
      if (i === 0) console.error('fixed dev ports busy, waiting...');
      await new Promise((r) => setTimeout(r, 5000));
    }
  }
}
