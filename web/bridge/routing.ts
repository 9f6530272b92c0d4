// Which root-relative request targets are API calls, and where they go.
// The studio was written for a site that served its API from its own origin;
// inside the host the page lives on a private origin, so API paths must be
// sent to the processing server instead.

/** Paths that are API calls even though their last segment holds a dot. */
export const API_PREFIXES: readonly string[] = [
  '/retouch', '/adjust', '/auto-enhance', '/levels', '/curve', '/hsl', '/detail', '/effects', '/look',
  '/split-tone', '/lut', '/color-match', '/local-adjust', '/lens', '/perspective', '/watermark', '/expand',
  '/upscale', '/relight', '/remove-bg', '/bg-replace', '/bg-image', '/replace-bg', '/portrait-blur',
  '/product', '/id-photo', '/sky', '/remove-object', '/inpaint-mask', '/generative-fill', '/blemish-remove',
  '/face-enhance', '/face-slim', '/eye-enhance', '/under-eye', '/redeye', '/teeth-whiten', '/skin-tone',
  '/de-shine', '/rosy-skin', '/hair-color', '/beauty-combo', '/face-mesh', '/analyze', '/i18n/', '/portrait/',
  '/cull', '/api/cull', '/capabilities', '/health', '/presets-vn', '/style-sync-extract', '/style-sync-apply',
  '/vn-command', '/api/vi-retouch',
];

/** "/x" is a root path; "//host/x" is a scheme-less absolute URL and is not. */
export function isRootPath(target: unknown): target is string {
  return typeof target === 'string' && target.charAt(0) === '/' && target.charAt(1) !== '/';
}

/** The path of a root target without its query and fragment. */
export function pathOnly(target: string): string {
  return target.split('?')[0]!.split('#')[0]!;
}

/** True for a root path that names an API endpoint rather than a bundle file. */
export function isApiPath(target: unknown): boolean {
  if (!isRootPath(target)) return false;
  const p = pathOnly(target);
  if (API_PREFIXES.some((pre) => p.startsWith(pre))) return true;
  const last = p.slice(p.lastIndexOf('/') + 1);
  return !last.includes('.');
}

/** The processing-server URL for an API target, or null when it stays local. */
export function resolveApi(target: unknown, apiBase: string): string | null {
  if (!isApiPath(target)) return null;
  return apiBase.replace(/\/+$/, '') + (target as string);
}

/** True when the base points at this machine. */
export function isLocalBase(base: string): boolean {
  return /^https?:\/\/(127\.0\.0\.1|localhost)([:/]|$)/i.test(base);
}
