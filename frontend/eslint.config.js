// ESLint (flat config): TypeScript with type information, the rules of hooks, and the
// browser-run scripts as plain Node modules. `npm run lint` runs it with no warning allowed.
import js from '@eslint/js';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

export default tseslint.config(
  // Vite and Vitest write and delete vite.config.ts.timestamp-*.mjs while they run beside the lint.
  { ignores: ['dist/', 'node_modules/', 'test-artifacts/', '**/*.timestamp-*.mjs'] },
  {
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },
  {
    files: ['src/**/*.{ts,tsx}', 'vite.config.ts'],
    extends: [js.configs.recommended, ...tseslint.configs.recommendedTypeChecked],
    languageOptions: {
      ecmaVersion: 2022,
      globals: globals.browser,
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      // A promise left unawaited must say so with `void`; a promise never goes where a
      // plain callback is expected (an event handler returning a promise loses its failure).
      '@typescript-eslint/no-floating-promises': 'error',
      '@typescript-eslint/no-misused-promises': ['error', { checksVoidReturn: { attributes: false } }],
      '@typescript-eslint/consistent-type-imports': ['error', { fixStyle: 'inline-type-imports' }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      eqeqeq: ['error', 'always'],
      'no-console': ['error', { allow: ['error', 'warn', 'info'] }],
      // Screens and stores reach the core through the API modules, whose methods fix each
      // command's argument and reply records.
      'no-restricted-imports': [
        'error',
        {
          paths: [{ name: '@/api/request', message: 'Call the API module of the area (src/features/<area>/<area>Api.ts).' }],
          // A screens module is its area's lazily loaded chunk: only the route table loads it.
          patterns: [{ group: ['@/features/*/screens'], message: 'Open screens through the route table (src/app/routeTable.ts).' }],
        },
      ],
    },
  },
  {
    files: ['src/api/**', 'src/features/*/*Api.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        { patterns: [{ group: ['@/features/*/screens'], message: 'Open screens through the route table (src/app/routeTable.ts).' }] },
      ],
    },
  },
  {
    files: ['src/**/*.test.{ts,tsx}', 'src/test/**'],
    rules: {
      // Tests hand fakes and spies around freely.
      '@typescript-eslint/unbound-method': 'off',
      '@typescript-eslint/require-await': 'off',
    },
  },
  {
    files: ['e2e/**/*.mjs', 'bench/**/*.mjs', 'scripts/**/*.mjs', 'eslint.config.js'],
    extends: [js.configs.recommended],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
);
