import { describe, expect, it } from 'vitest';
import { API_PREFIXES, isLocalBase, resolveApi } from '../bridge/routing';
import { imageTypeForName } from '../bridge/mime';
import { versionDisplay } from '../bridge/version';

const BASE = 'https://api.example.test';

describe('API routing', () => {
  it('knows all 55 prefixes', () => {
    expect(API_PREFIXES).toHaveLength(55);
    expect(new Set(API_PREFIXES).size).toBe(55);
  });

  it.each([
    ['a listed endpoint', '/retouch', `${BASE}/retouch`],
    ['an unlisted endpoint by its shape', '/api/me', `${BASE}/api/me`],
    ['a trailing-slash path by its shape', '/tether/list/', `${BASE}/tether/list/`],
    ['a translation table: listed although it has a dot', '/i18n/fr.json', `${BASE}/i18n/fr.json`],
    ['the dot is in the fragment', '/photo#v1.2', `${BASE}/photo#v1.2`],
    ['the dot is in the query', '/x?name=a.b', `${BASE}/x?name=a.b`],
    ['the root itself (empty last segment)', '/', `${BASE}/`],
    ['query and fragment kept', '/adjust?q=1#f', `${BASE}/adjust?q=1#f`],
    ['a prefix match', '/portrait/gender', `${BASE}/portrait/gender`],
    ['a bundle stylesheet stays local', '/zelto.css', null],
    ['a bundle image stays local', '/assets/logo.png', null],
    ['two slashes: absolute URL without scheme', '//cdn.example/x', null],
    ['two slashes even without a dot', '//retouch', null],
    ['a relative path is not a root path', 'retouch', null],
    ['an absolute URL is left alone', 'https://other.example/retouch', null],
    ['an empty target', '', null],
  ])('%s: %s', (_why, target, want) => {
    expect(resolveApi(target, BASE)).toBe(want);
  });

  it.each([
    ['http://127.0.0.1:8799/', '/health', 'http://127.0.0.1:8799/health'],
    ['http://127.0.0.1:8799///', '/health', 'http://127.0.0.1:8799/health'],
    ['http://127.0.0.1:8799', '/health', 'http://127.0.0.1:8799/health'],
  ])('base %s joins %s with one slash', (base, target, want) => {
    expect(resolveApi(target, base)).toBe(want);
  });

  it.each([
    ['http://127.0.0.1:8799', true],
    ['https://localhost', true],
    ['http://localhost:3000/', true],
    ['https://api.norvan.studio', false],
    ['http://127.0.0.10:80', false],
    ['http://localhost.example.com', false],
  ])('local base %s → %s', (base, want) => {
    expect(isLocalBase(base)).toBe(want);
  });
});

describe('type of a file known by name', () => {
  it.each([
    ['a.png', 'image/png'],
    ['A.PNG', 'image/png'],
    ['shot.jpg', 'image/jpeg'],
    ['shot.JPEG', 'image/jpeg'],
    ['x.webp', 'image/webp'],
    ['x.bmp', 'image/bmp'],
    ['x.tif', 'image/tiff'],
    ['x.TIFF', 'image/tiff'],
    ['x.gif', 'image/gif'],
    ['x.avif', 'image/avif'],
    ['no-extension', 'image/jpeg'],
    ['archive.png.zip', 'image/jpeg'],
  ])('%s → %s', (name, want) => {
    expect(imageTypeForName(name)).toBe(want);
  });
});

describe('version display', () => {
  it.each([
    ['0.8.4', '0.8.004'],
    ['0.3.12', '0.3.012'],
    ['1.0.999', '1.0.999'],
    ['0.3.0', '0.3.000'],
    ['  0.8.4 ', '0.8.004'],
    ['1.2.3-beta', '1.2.3-beta'],
    ['', ''],
    [undefined, ''],
  ])('%s → %s', (v, want) => {
    expect(versionDisplay(v)).toBe(want);
  });
});
