/// <reference types="vitest/config" />
// Builds the interface into exactly three files: index.html, one script and one style sheet under
// /assets/, each named with an 8-character content tag. The native build embeds these three and
// nothing else, so code splitting is off and every imported asset is inlined.
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  base: '/',
  server: { host: 'localhost', port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    cssCodeSplit: false,
    // Anything imported (fonts, images) becomes a data: URL inside the script or the style sheet.
    assetsInlineLimit: () => true,
    // One chunk means nothing to preload; the polyfill would only add an unused helper.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: 'assets/index-[hash:8].js',
        assetFileNames: 'assets/index-[hash:8][extname]',
      },
    },
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts'],
  },
});
