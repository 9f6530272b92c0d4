import { defineConfig } from 'vitest/config';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// Unit tests of the page's pure logic; they run in node, the DOM paths are
// covered end to end in Chromium (web/e2e).
export default defineConfig({
  root: here,
  cacheDir: path.join(here, '..', 'build', '.vite'),
  test: {
    include: ['tests/**/*.test.ts', 'engine/**/*.test.ts'],
    environment: 'node',
  },
});
