// Lint for the page (ui/), the scripts the shell injects into pages (shell/**/*.js) and the
// Node scripts (**/*.mjs). The tools live in ui/node_modules; `make lint` runs this from the
// repository root.
import { createRequire } from 'node:module';

const requireFromUi = createRequire(new URL('./ui/package.json', import.meta.url));
const { default: js } = await import(requireFromUi.resolve('@eslint/js'));
const { default: tseslint } = await import(requireFromUi.resolve('typescript-eslint'));
const { default: globals } = await import(requireFromUi.resolve('globals'));
const { defineConfig } = await import(requireFromUi.resolve('eslint/config'));

// The page's arrows: session → frame → features → base. Features never import each other;
// the base (api, i18n, native, common) imports no feature, no frame, no session.
const FEATURES = ['live', 'tradeloop', 'profile', 'updates'];
const BASE = ['api', 'i18n', 'native', 'common'];

const folderImport = (folder) => ({
  regex: `^(\\.\\.?/)+(${folder})(/|$)`,
  message: `not from here: page imports run session → frame → features (${FEATURES.join(', ')}) → ${BASE.join(', ')}, and features never import each other.`,
});

const boundaries = (folders, forbidden) => ({
  files: folders.map((folder) => `ui/${folder}/**/*.{ts,tsx}`),
  rules: {
    'no-restricted-imports': ['error', { patterns: forbidden.map(folderImport) }],
  },
});

export default defineConfig(
  { ignores: ['**/node_modules/**', '**/dist/**', 'build/**'] },
  {
    files: ['ui/**/*.{ts,tsx}'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['ui/vite.config.ts'],
    languageOptions: { globals: { ...globals.node } },
  },
  boundaries(['frame'], ['session']),
  ...FEATURES.map((feature) =>
    boundaries([feature], ['session', 'frame', ...FEATURES.filter((other) => other !== feature)]),
  ),
  boundaries(BASE, ['session', 'frame', ...FEATURES]),
  {
    // The tests, benchmarks, dev tools and packaging scripts, run by Node.
    files: ['**/*.mjs'],
    extends: [js.configs.recommended],
    languageOptions: { sourceType: 'module', ecmaVersion: 2024, globals: { ...globals.node } },
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    // Functions these hand to a browser (Playwright's evaluate) run in the page.
    files: ['tests/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ['shell/**/*.js'],
    extends: [js.configs.recommended],
    languageOptions: { sourceType: 'script', ecmaVersion: 2022, globals: { ...globals.browser } },
  },
);
