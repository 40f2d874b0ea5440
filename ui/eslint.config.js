// ESLint over the interface's sources and tests: the JavaScript and typescript-eslint recommended rules,
// React's two rules of hooks (hooks called unconditionally, effect dependencies complete), and the
// page's one layering rule (nothing imports from app/, the top floor).
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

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
      'react-hooks/exhaustive-deps': ['error', { additionalHooks: '^useLoad$' }],
    },
  },
  // app/ is the top floor (entry, router, frame): it imports the screens, so a module below that imported
  // from it would run back up. What the screens share lives in components/; the script's start
  // (main.tsx) is the one way into app/.
  {
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/app/**', 'src/main.tsx'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: '^\\.{1,2}/(\\.\\./)*app(/|$)',
              message: 'app/ is the top floor: move what is shared into components/ and import it from there.',
            },
          ],
        },
      ],
    },
  },
);
