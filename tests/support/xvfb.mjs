// A virtual screen of its own for a program under test.
//
//   const xvfb = await startXvfb();   // { child, display: ':N' }
//
// Xvfb picks a free display and writes its number to the fd it is given. The promise settles
// once a client has been let in, so that the program started next finds a display that
// answers; if Xvfb ends first, it fails with what Xvfb printed. No reset when the last client
// leaves: a probe coming and going never takes the server down under a program starting up.
import { execFile, spawn } from 'node:child_process';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const answers = (display) =>
  new Promise((resolve) => {
    execFile('xdpyinfo', ['-display', display], { timeout: 5000 }, (error) => resolve(!error));
  });

export function startXvfb() {
  return new Promise((resolve, reject) => {
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp', '-noreset'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let printed = '';
    let ended = false;
    // Drained for as long as it runs; the last lines kept for a failure's message.
    child.stderr.on('data', (d) => (printed = (printed + d).slice(-4000)));
    child.once('error', reject);
    child.once('exit', (code, signal) => {
      ended = true;
      reject(new Error(`Xvfb ended (${signal ?? code}) before its display answered:\n${printed}`));
    });
    let number = '';
    child.stdio[3].on('data', async (d) => {
      if (number.includes('\n')) return;
      number += d;
      if (!number.includes('\n')) return;
      const display = `:${number.trim()}`;
      for (let i = 0; i < 100 && !ended; i += 1) {
        if (await answers(display)) return resolve({ child, display });
        await sleep(100);
      }
      child.kill('SIGKILL');
      reject(new Error(`Xvfb's display ${display} did not answer:\n${printed}`));
    });
  });
}
