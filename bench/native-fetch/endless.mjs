// A Kick that answers a channel request with a 200 that never ends, read as the playback
// resolver reads it (at most 1 MiB, then the body is cancelled), once a second for 60 s: how
// much the web process grows. Beside it, for a few seconds, a reader without the bound, as the
// resolver read before.
//
//   node bench/native-fetch/endless.mjs [seconds]      (builds: bench/native-fetch/run.sh)
import { readdir, readFile, readlink } from 'node:fs/promises';
import { createServer } from 'node:https';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchShell } from '../../tests/support/shell.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(repoRoot, process.env.LUMORA_BUILD_DIR ?? 'build/dev');
const SECONDS = Number(process.argv[2] ?? 60);
const BOUND = 1 << 20;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Endless JSON-looking bytes on every path, 64 KiB at a time, as fast as the client takes them.
const block = Buffer.alloc(64 * 1024, 0x20);
const server = createServer(
  {
    cert: await readFile(path.join(repoRoot, 'build/dev-cert/cert.pem')),
    key: await readFile(path.join(repoRoot, 'build/dev-cert/key.pem')),
  },
  (req, res) => {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.write('{"playback_url":"');
    const more = () => {
      while (res.write(block));
    };
    res.on('drain', more);
    more();
    req.on('close', () => res.destroy());
  },
);
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `https://localhost:${server.address().port}/api/v2/channels/endless`;

async function webProcessKiB(shellHome) {
  let total = 0;
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!(await readlink(`/proc/${entry}/exe`)).endsWith('WebKitWebProcess')) continue;
      const environ = await readFile(`/proc/${entry}/environ`, 'latin1');
      if (!environ.split('\0').includes(`HOME=${shellHome}`)) continue;
      const status = await readFile(`/proc/${entry}/status`, 'utf8');
      total += Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
    } catch {
      // gone, or not ours
    }
  }
  return total;
}

// One resolution in the page: `bound` 0 reads without a bound, as before.
const READ = `
  const [chunk, url, bound, ms, done] = arguments;
  import(chunk).then(async ({ nativeFetch }) => {
    const res = await nativeFetch(url, { method: 'GET', headers: { Accept: 'application/json' } });
    const reader = res.body.getReader();
    let size = 0;
    const parts = [];
    const stop = Date.now() + ms;
    for (;;) {
      const { done: end, value } = await reader.read();
      if (end) break;
      size += value.byteLength;
      if ((bound && size > bound) || Date.now() > stop) { reader.cancel().catch(() => {}); break; }
      parts.push(value);
    }
    done({ size });
  }).catch((e) => done({ failed: String(e && e.message ? e.message : e) }));`;

let app;
try {
  app = await launchShell();
  await app.waitFor('return document.querySelectorAll(".flag-btn").length === 3', { timeout: 20000 });
  const files = await readdir(path.join(buildDir, 'page', 'assets'));
  const chunk = `/assets/${files.find((f) => /^nativeFetch-.*\.js$/.test(f))}`;
  await sleep(2000);
  const start = await webProcessKiB(app.home);
  let peak = start;
  for (let i = 0; i < SECONDS; i += 1) {
    const t0 = Date.now();
    const r = await app.executeAsyncScript(READ, chunk, url, BOUND, 60_000);
    if (r.failed) throw new Error(r.failed);
    peak = Math.max(peak, await webProcessKiB(app.home));
    await sleep(Math.max(0, 1000 - (Date.now() - t0)));
  }
  const end = await webProcessKiB(app.home);
  console.log(
    `bounded reads, one a second for ${SECONDS} s: web process ${(start / 1024).toFixed(0)} MiB -> ` +
      `${(end / 1024).toFixed(0)} MiB (peak ${(peak / 1024).toFixed(0)} MiB, +${((peak - start) / 1024).toFixed(0)} MiB)`,
  );
  const r = await app.executeAsyncScript(READ, chunk, url, 0, 5_000);
  const after = await webProcessKiB(app.home);
  console.log(
    `one unbounded read for 5 s: ${(r.size / (1 << 20)).toFixed(0)} MiB read, web process ` +
      `+${((after - end) / 1024).toFixed(0)} MiB`,
  );
} finally {
  await app?.quit();
  server.closeAllConnections();
  server.close();
}
