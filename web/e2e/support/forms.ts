// Reads the multipart forms the page posts to a server, for tests that check
// which fields each request carried.
import type { Page } from '@playwright/test';

export interface SentForm {
  path: string;
  fields: Record<string, string>;
}

/** Fields of the multipart requests the page sends to `base`, by path, in order (files read as "<file>"). */
export function recordForms(page: Page, base: string): SentForm[] {
  const seen: SentForm[] = [];
  void page.route(base + '/**', async (route) => {
    const req = route.request();
    if (req.method() === 'POST') {
      const body = req.postDataBuffer()?.toString('latin1') ?? '';
      const fields: Record<string, string> = {};
      for (const m of body.matchAll(/name="([^"]+)"(; filename="[^"]*")?\r\n(?:[^\r\n]+\r\n)*\r\n([\s\S]*?)\r\n--/g)) fields[m[1]!] = m[2] ? '<file>' : Buffer.from(m[3]!, 'latin1').toString('utf8');
      seen.push({ path: new URL(req.url()).pathname, fields });
    }
    await route.continue();
  });
  return seen;
}
