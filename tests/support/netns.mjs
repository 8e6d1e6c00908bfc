// Network namespaces for tests that cut the network: a test file runs itself again inside a
// namespace of its own (its own loopback, so the dev server's fixed ports are free there), and
// there drops the traffic of chosen ports silently, both ways, as a lost network does.
//
//   if (!insideNetns()) runInNetns(import.meta.url, 'what the file shows');   // the outer run
//   else { ... tests ...; const cut = await dropPorts([47801, 47802]); await cut.restore(); }
import { execFile, spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import assert from 'node:assert/strict';

const ENV = 'LUMORA_TEST_NETNS';

function sh(cmd, args, input) {
  return new Promise((resolve, reject) => {
    const child = execFile(cmd, args, (err, stdout, stderr) =>
      err ? reject(new Error(`${cmd} ${args.join(' ')}: ${stderr.trim() || err.message}`)) : resolve(stdout),
    );
    if (input !== undefined) child.stdin.end(input);
  });
}

export const insideNetns = () => Boolean(process.env[ENV]);

/** Why namespaces cannot be used here, or null when they can. */
async function unavailable() {
  if (process.getuid?.() !== 0) return 'network namespaces need root';
  for (const tool of ['ip', 'nft']) {
    try {
      await sh('sh', ['-c', `command -v ${tool}`]);
    } catch {
      return `${tool} is not installed`;
    }
  }
  const probe = `lumora-probe-${process.pid}`;
  try {
    await sh('ip', ['netns', 'add', probe]);
    await sh('ip', ['netns', 'exec', probe, 'nft', 'list', 'ruleset']);
  } catch (error) {
    return `cannot make a network namespace with nftables: ${error.message}`;
  } finally {
    await sh('ip', ['netns', 'del', probe]).catch(() => {});
  }
  return null;
}

/**
 * The outer run: one test that runs `fileUrl` with node's test runner inside a fresh namespace
 * and passes when every test there passed. Skipped, with the reason, where namespaces cannot
 * be made.
 */
export function runInNetns(fileUrl, title) {
  test(`${title} (in a network namespace of its own)`, { timeout: 15 * 60 * 1000 }, async (t) => {
    const reason = await unavailable();
    if (reason) {
      t.skip(`skipped: ${reason}`);
      return;
    }
    const ns = `lumora-e2e-${process.pid}`;
    await sh('ip', ['netns', 'add', ns]);
    try {
      await sh('ip', ['-n', ns, 'link', 'set', 'lo', 'up']);
      // A runner of its own: one that sees the outer runner's context runs nothing.
      const env = { ...process.env, [ENV]: ns };
      delete env.NODE_TEST_CONTEXT;
      const child = spawn(
        'ip',
        ['netns', 'exec', ns, process.execPath, '--test', '--test-reporter=tap', fileURLToPath(fileUrl)],
        { env, stdio: ['ignore', 'pipe', 'pipe'] },
      );
      let out = '';
      child.stdout.on('data', (d) => {
        out += d;
        process.stdout.write(d);
      });
      child.stderr.on('data', (d) => process.stderr.write(d));
      const code = await new Promise((resolve) => child.on('exit', (c, signal) => resolve(c ?? signal)));
      const count = (what) => Number(new RegExp(`^# ${what} (\\d+)$`, 'm').exec(out)?.[1] ?? NaN);
      assert.equal(code, 0, 'the tests inside the namespace passed');
      assert.ok(count('pass') > 0 && count('fail') === 0, `tests ran inside the namespace: ${count('pass')} passed`);
    } finally {
      await sh('ip', ['netns', 'del', ns]).catch(() => {});
    }
  });
}

/**
 * Inside the namespace: silently drops every TCP packet to or from `ports` (the other end sees
 * nothing at all, as when a network goes away) until restore().
 */
export async function dropPorts(ports) {
  assert.ok(insideNetns(), 'dropPorts runs only inside a test namespace');
  const set = ports.join(', ');
  await sh(
    'nft',
    ['-f', '-'],
    `table inet lumora_cut {
  chain out { type filter hook output priority 0; tcp dport { ${set} } drop; tcp sport { ${set} } drop; }
}
`,
  );
  return { restore: () => sh('nft', ['delete', 'table', 'inet', 'lumora_cut']) };
}
