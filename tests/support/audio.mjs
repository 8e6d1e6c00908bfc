// A PulseAudio server with one null sink, for a client launched on a machine without sound:
// WebKit's media pipelines need an audio output to play an unmuted stream (and to keep time
// by it), as they would have on a desktop.
//
//   const audio = await startAudio();   // { server: 'unix:…', stop() }
//   env.PULSE_SERVER = audio.server;
import { spawn } from 'node:child_process';
import { access, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function startAudio() {
  const dir = await mkdtemp(path.join(tmpdir(), 'lumora-audio-'));
  const socket = path.join(dir, 'native');
  let log = '';
  const child = spawn(
    'pulseaudio',
    [
      '--daemonize=no',
      '--no-cpu-limit',
      '--exit-idle-time=-1',
      '--use-pid-file=no',
      '-n', // no default.pa: only the modules below
      '-L', 'module-null-sink',
      '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    ],
    { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir }, stdio: ['ignore', 'ignore', 'pipe'] },
  );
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
