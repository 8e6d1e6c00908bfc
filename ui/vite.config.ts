import { readFileSync } from 'node:fs';
import { defineConfig } from 'vitest/config';

// Build settings come from CMake through the environment. Tests and the dev server read the
// same facts where CMake keeps them: the version from the project, the addresses from the dev
// preset.
const fromRoot = (file: string) => readFileSync(new URL(`../${file}`, import.meta.url), 'utf8');

function projectVersion(): string {
  const found = /project\(\s*lumora\s+VERSION\s+([0-9.]+)/.exec(fromRoot('CMakeLists.txt'));
  if (!found) throw new Error('no project version in CMakeLists.txt');
  return found[1];
}

function devPresetSetting(name: string): string {
  const presets = JSON.parse(fromRoot('CMakePresets.json')) as {
    configurePresets: { name: string; cacheVariables?: Record<string, string> }[];
  };
  const value = presets.configurePresets.find((preset) => preset.name === 'dev')?.cacheVariables?.[name];
  if (!value) throw new Error(`no ${name} in the dev preset`);
  return value;
}

const setting = (name: string, fallback: () => string) => JSON.stringify(process.env[name] ?? fallback());

export default defineConfig({
  root: import.meta.dirname,
  base: '/',
  define: {
    __LUMORA_VERSION__: setting('LUMORA_VERSION', projectVersion),
    __LUMORA_CLUB_URL__: setting('LUMORA_CLUB_URL', () => devPresetSetting('LUMORA_CLUB_URL')),
    __LUMORA_KICK_ORIGIN__: setting('LUMORA_KICK_ORIGIN', () => devPresetSetting('LUMORA_KICK_ORIGIN')),
  },
  server: { port: 5173, strictPort: true },
  resolve: {
    // hls.js without what tiles never use (subtitles, alternate audio, DRM, CMCD, content
    // steering, interstitials): a third smaller, the same playback of one video rendition.
    alias: [{ find: /^hls\.js$/, replacement: 'hls.js/light' }],
  },
  build: {
    outDir: process.env.LUMORA_PAGE_OUT ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    target: 'es2022',
    // The media engine is one on-demand chunk of about 570 kB; the entry stays small.
    chunkSizeWarningLimit: 700,
  },
  test: {
    environment: 'happy-dom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**'],
  },
});
