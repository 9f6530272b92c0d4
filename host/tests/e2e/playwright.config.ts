import { defineConfig } from '@playwright/test';

// The real host window under Xvfb, reached over its remote-debugging port.
export default defineConfig({
  testDir: '.',
  testMatch: /.*\.spec\.ts$/,
  workers: 1,
  fullyParallel: false,
  timeout: 90_000,
  retries: 0,
  reporter: 'list',
});
