import { defineConfig } from 'vitest/config';

// Build settings come from CMake through the environment; tests and the dev server fall back
// to the dev preset's values.
const setting = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);

export default defineConfig({
  root: import.meta.dirname,
  base: '/',
  define: {
    __LUMORA_CLUB_URL__: setting('LUMORA_CLUB_URL', 'https://127.0.0.1:47801'),
    __LUMORA_KICK_ORIGIN__: setting('LUMORA_KICK_ORIGIN', 'https://localhost:47802'),
  },
  server: { port: 5173, strictPort: true },
  build: {
    outDir: process.env.LUMORA_PAGE_OUT ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    target: 'es2022',
  },
  test: {
    environment: 'happy-dom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**'],
  },
});
