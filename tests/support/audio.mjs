// The silent sound server of scripts/silent-audio.sh for one launched client, in a folder of
// its own that goes with it.
//
//   const audio = await startAudio();   // { server: 'unix:…', stop() }
//   env.PULSE_SERVER = audio.server;
import { spawn } from 'node:child_process';
import { access, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function startAudio() {
  const dir = await mkdtemp(path.join(tmpdir(), 'lumora-audio-'));
  const socket = path.join(dir, 'native');
  let log = '';
  const child = spawn(path.join(repoRoot, 'scripts/silent-audio.sh'), [dir], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  child.stderr.on('data', (d) => (log += d));
  const exited = new Promise((resolve) => child.once('exit', resolve));

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      await Promise.race([exited, sleep(3000)]);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    await rm(dir, { recursive: true, force: true });
  };

  for (let i = 0; ; i += 1) {
    if (child.exitCode !== null || child.signalCode !== null) {
      await stop();
      throw new Error(`pulseaudio exited at start:\n${log}`);
    }
    try {
      await access(socket);
      return { server: `unix:${socket}`, process: child, stop };
    } catch {
      if (i > 200) {
        await stop();
        throw new Error(`pulseaudio did not open ${socket}:\n${log}`);
      }
      await sleep(25);
    }
  }
}
