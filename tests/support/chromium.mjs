// The built page in Debian's Chromium, outside the shell.
//
//   const site = await servePage();            // build/dev/page on http://localhost:5173
//   const browser = await launchChromium({ locale: 'pt-BR' });
//   const page = await browser.newPage();  await page.goto(site.url);
//   await browser.close();  await site.close();
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// playwright-core is a dependency of the page's toolchain (ui/package.json).
const { chromium } = createRequire(path.join(repoRoot, 'ui/package.json'))('playwright-core');

export const PAGE_ORIGIN = 'http://localhost:5173';

export function pageDir() {
  if (process.env.LUMORA_PAGE_DIR) return process.env.LUMORA_PAGE_DIR;
  const build = process.env.LUMORA_BUILD_DIR ?? 'build/dev';
  return path.join(path.isAbsolute(build) ? build : path.join(repoRoot, build), 'page');
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
};

async function fileFor(root, urlPath) {
  const rel = path.normalize(decodeURIComponent(urlPath)).replace(/^([/\\])+/, '');
  const file = path.join(root, rel);
  // Never serve outside the page folder.
  if (!file.startsWith(root + path.sep)) return path.join(root, 'index.html');
  try {
    if ((await stat(file)).isFile()) return file;
  } catch {
    // fall through to the entry document
  }
  return path.join(root, 'index.html');
}

/** A tiny static server for the built page; unknown paths get the entry document. */
export async function servePage({ dir = pageDir(), port = 5173 } = {}) {
  const root = path.resolve(dir);
  await stat(path.join(root, 'index.html'));
  const server = createServer(async (req, res) => {
    try {
      const file = await fileFor(root, new URL(req.url ?? '/', PAGE_ORIGIN).pathname);
      const body = await readFile(file);
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      res.end(body);
    } catch (e) {
      res.writeHead(500, { 'Content-Type': 'text/plain' });
      res.end(String(e));
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    url: `${PAGE_ORIGIN}/`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

// servePage, waiting while another run holds the development origin's port for a moment (the
// dev server lets the page in only from that origin).
export async function servePageWhenFree() {
  for (let i = 0; ; i += 1) {
    try {
      return await servePage();
    } catch (error) {
      if (error.code !== 'EADDRINUSE' || i >= 60) throw error;
      await new Promise((r) => setTimeout(r, 5000));
    }
  }
}

/** The switches every Chromium of the tests and benchmarks starts with. */
export const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--ignore-certificate-errors',
];

/** Headless Chromium with a fresh profile; the context's pages share its storage. */
export async function launchChromium({ locale = 'en-US', viewport = { width: 1100, height: 720 } } = {}) {
  const profile = await mkdtemp(path.join(tmpdir(), 'lumora-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', ...CHROMIUM_FLAGS, `--lang=${locale}`],
    locale,
    viewport,
    ignoreHTTPSErrors: true,
  });
  return {
    context,
    newPage: () => context.newPage(),
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
