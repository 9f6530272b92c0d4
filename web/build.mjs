// Web build: bundles the studio page, the host bridge and the desktop layers
// with esbuild into build/web, copies fonts and the engine's WebAssembly
// module, then touches build/web/.stamp so the native build re-embeds assets.
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const out = process.env.NORVAN_WEB_OUT || path.join(root, 'build', 'web');
const web = path.join(root, 'web');
fs.mkdirSync(out, { recursive: true });

const remoteApi = process.env.NORVAN_REMOTE_API_BASE || 'https://api.norvan.studio';
const common = {
  bundle: true,
  target: 'chrome102',
  format: 'iife',
  minify: false,
  sourcemap: false,
  logLevel: 'warning',
  define: { __NORVAN_REMOTE_API__: JSON.stringify(remoteApi) },
};

// The studio page's script and stylesheet.
await esbuild.build({ ...common, entryPoints: [path.join(web, 'studio', 'main.ts')], outfile: path.join(out, 'zelto.js') });
await esbuild.build({ ...common, entryPoints: [path.join(web, 'studio', 'styles', 'zelto.css')], outfile: path.join(out, 'zelto.css'), loader: { '.woff2': 'file' } });
// The render worker that owns engine.wasm: a script of its own, loaded by the page with new Worker().
await esbuild.build({ ...common, entryPoints: [path.join(web, 'engine', 'render-worker.ts')], outfile: path.join(out, 'render-worker.js') });

// The bridge, and every desktop layer: web/layers/desktop-*.ts -> desktop-*.js.
await esbuild.build({ ...common, entryPoints: [path.join(web, 'bridge', 'desktop-bridge.ts')], outfile: path.join(out, 'desktop-bridge.js') });
// The host page interface: not part of the page; the host injects it before the page's scripts.
await esbuild.build({ ...common, entryPoints: [path.join(web, 'bridge', 'host-interface.ts')], outfile: path.join(out, 'host-interface.js') });
// The page assembly inlines these scripts into <script> elements.
const closesScript = (file) => /<\/script/i.test(fs.readFileSync(file, 'utf8'));
const layerDir = path.join(web, 'layers');
const layers = fs.existsSync(layerDir) ? fs.readdirSync(layerDir).filter((f) => /^desktop-.*\.ts$/.test(f)) : [];
for (const f of layers) {
  await esbuild.build({ ...common, entryPoints: [path.join(layerDir, f)], outfile: path.join(out, f.replace(/\.ts$/, '.js')) });
}
for (const f of ['desktop-bridge.ts', ...layers].map((n) => path.join(out, n.replace(/\.ts$/, '.js')))) {
  if (closesScript(f)) throw new Error(`${path.basename(f)} contains "</script": write it as "<\\/script"`);
}

// Static files: the studio page itself and any assets.
fs.copyFileSync(path.join(web, 'studio', 'studio.html'), path.join(out, 'studio.html'));
const assets = path.join(web, 'assets');
if (fs.existsSync(assets)) fs.cpSync(assets, path.join(out, 'assets'), { recursive: true });
// The studio retouch presets, at the page's root (the server serves the same file as /presets-vn).
fs.copyFileSync(path.join(web, 'features', 'presets', 'presets_vn.json'), path.join(out, 'presets_vn.json'));

// The face-landmark runtime and its model (Apache-2.0), served by the page
// itself: every file its loader asks for must be here, since the host answers
// unknown paths with the index page.
const mpSrc = path.join(root, 'node_modules', '@mediapipe', 'face_mesh');
const mpOut = path.join(out, 'assets', 'mp');
fs.mkdirSync(mpOut, { recursive: true });
for (const f of fs.readdirSync(mpSrc)) {
  if (/\.(js|wasm|data|binarypb)$/.test(f)) fs.copyFileSync(path.join(mpSrc, f), path.join(mpOut, f));
}

// Inter typeface, three subsets, with our own stylesheet.
const fontOut = path.join(out, 'fonts');
fs.mkdirSync(fontOut, { recursive: true });
const fontSrc = path.join(root, 'node_modules', '@fontsource-variable', 'inter', 'files');
for (const subset of ['vietnamese', 'latin-ext', 'latin']) {
  const name = `inter-${subset}-wght-normal.woff2`;
  fs.copyFileSync(path.join(fontSrc, name), path.join(fontOut, name));
}
fs.copyFileSync(path.join(web, 'assets-src', 'inter.css'), path.join(fontOut, 'inter.css'));

// The engine's WebAssembly module, when the wasm build has produced it.
const wasm = path.join(root, 'build-wasm', 'engine.wasm');
if (fs.existsSync(wasm)) fs.copyFileSync(wasm, path.join(out, 'engine.wasm'));

fs.writeFileSync(path.join(out, '.stamp'), String(Date.now()));
console.log(`web build: ${out}`);
