// clang-tidy over the build's own sources, two at a time. A source that passed is skipped until
// it, a project header it includes (from the compiler's dependency file), its compile command or
// .clang-tidy changes, so a test run only checks what changed since the last one.
// Usage: node scripts/lint-tidy.mjs BUILD_DIR
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(process.argv[2] ?? 'build/dev');
const JOBS = 2;
const cacheDir = path.join(build, 'lint-tidy');
mkdirSync(cacheDir, { recursive: true });

const inRepo = (file) => file.startsWith(root + path.sep) && !file.startsWith(path.join(root, 'build') + path.sep);
// The program's and the dev server's own sources; tests and benchmarks are left to their runs.
// A source moved or removed since the last configure is not checked.
const isTestOrBench = (file) => /(_test\.cpp$|\/tests?\/|^bench\/)/.test(path.relative(root, file));
const entries = JSON.parse(readFileSync(path.join(build, 'compile_commands.json'), 'utf8')).filter(
  (entry) => inRepo(entry.file) && !isTestOrBench(entry.file) && existsSync(entry.file),
);
const config = readFileSync(path.join(root, '.clang-tidy'));

// Project headers the object depended on when it was last compiled; none before the first build.
function projectHeaders(entry) {
  const output = /\s-o\s+(\S+)/.exec(entry.command)?.[1];
  const depfile = output && path.resolve(entry.directory, `${output}.d`);
  if (!depfile || !existsSync(depfile)) return null;
  const names = readFileSync(depfile, 'utf8').replace(/\\\n/g, ' ').split(/\s+/).slice(1);
  return [...new Set(names.map((name) => path.resolve(entry.directory, name)))].filter(inRepo).sort();
}

function keyOf(entry) {
  const headers = projectHeaders(entry);
  if (!headers) return null;
  const hash = createHash('sha256').update(config).update(entry.command).update(readFileSync(entry.file));
  for (const header of headers) {
    hash.update(header);
    if (existsSync(header)) hash.update(readFileSync(header));
  }
  return hash.digest('hex');
}

const stampOf = (entry) => path.join(cacheDir, createHash('sha256').update(entry.file).digest('hex').slice(0, 24));

function tidy(entry) {
  return new Promise((resolve) => {
    const child = spawn('clang-tidy', ['-p', build, '--quiet', entry.file], { cwd: root });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.stderr.on('data', (chunk) => (out += chunk));
    child.on('close', (code) => resolve({ ok: code === 0, out }));
  });
}

const todo = [];
for (const entry of entries) {
  const key = keyOf(entry);
  const stamp = stampOf(entry);
  if (key && existsSync(stamp) && readFileSync(stamp, 'utf8') === key) continue;
  todo.push({ entry, key, stamp });
}

let failed = 0;
async function worker() {
  for (let job = todo.shift(); job; job = todo.shift()) {
    const { ok, out } = await tidy(job.entry);
    if (ok) {
      if (job.key) writeFileSync(job.stamp, job.key);
    } else {
      failed += 1;
      process.stdout.write(
        out
          .split('\n')
          .filter((line) => !/^\d+ warnings? generated\.$/.test(line))
          .join('\n'),
      );
    }
  }
}
const total = todo.length;
await Promise.all(Array.from({ length: JOBS }, worker));
console.log(`clang-tidy: ${total} of ${entries.length} sources checked, ${failed} with findings`);
process.exit(failed ? 1 : 0);
