// ESLint over the interface's sources and tests: the JavaScript and typescript-eslint recommended rules,
// React's two rules of hooks (hooks called unconditionally, effect dependencies complete), and the
// page's layering rules: nothing imports from app/ (the top floor), a screen never imports another
// screen, and api/ (the bottom floor) imports nothing outside itself.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

const NOT_APP = {
  regex: '^\\.{1,2}/(\\.\\./)*app(/|$)',
  message: 'app/ is the top floor: move what is shared into components/ and import it from there.',
};
// From src/screens/<a>/: one folder up into a sibling, or up to src/ and back into screens/.
const NOT_ANOTHER_SCREEN = {
  regex: '^\\.\\./(?!\\.\\./)|^(\\.\\./)+screens(/|$)',
  message: 'A screen never imports another screen: move what they share down (components/, format/) and import it from there.',
};
const ONLY_API = {
  regex: '^\\.\\./',
  message: 'api/ is the bottom floor: it imports only its own modules.',
};

export default tseslint.config(
  { ignores: ['node_modules/', 'dist/'] },
  // A disable comment that no longer silences anything is an error, so none outlives its reason.
  { linterOptions: { reportUnusedDisableDirectives: 'error' } },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      // useLoad's deps are checked like an effect's.
      'react-hooks/exhaustive-deps': ['error', { additionalHooks: '^(useLoad|useReply)$' }],
    },
  },
  // app/ is the top floor (entry, router, frame): it imports the screens, so a module below that imported
  // from it would run back up. What the screens share lives in components/; the script's start
  // (main.tsx) is the one way into app/.
  {
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/app/**', 'src/main.tsx', 'src/screens/**', 'src/api/**'],
    rules: { 'no-restricted-imports': ['error', { patterns: [NOT_APP] }] },
  },
  // A screen is a room of its own: what two screens share moves down (components/, format/, runs/ and
  // the like), never across from one screen folder into another.
  {
    files: ['src/screens/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': ['error', { patterns: [NOT_APP, NOT_ANOTHER_SCREEN] }] },
  },
  // api/ is the bottom floor (the bridge, the typed commands and their records): every other folder
  // stands on it, so it imports only its own modules and packages.
  {
    files: ['src/api/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': ['error', { patterns: [ONLY_API] }] },
  },
);
