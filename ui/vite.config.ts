/// <reference types="vitest/config" />
// Builds the interface into index.html, one style sheet and the scripts under /assets/, each named with
// an 8-character content tag: the entry script (index-<tag>.js, the frame and what every screen
// shares) and one chunk per screen and per piece several screens share (chart library included),
// fetched when a screen first needs it. The native build embeds exactly these files, so every
// imported asset is inlined.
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
    // The web views the page runs in all know modulepreload: no polyfill is needed.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index-[hash:8].js',
        chunkFileNames: 'assets/chunk-[name]-[hash:8].js',
        assetFileNames: 'assets/index-[hash:8][extname]',
      },
    },
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts'],
  },
});
