// Driven by scripts/bench.d/crop. One crop of a 24-megapixel photo from its
// PNG to the PNG of the result: through the render worker (decode, rotate,
// cut and encode by the engine) and through the browser's canvas (drawImage
// rotated, cut by a second draw, toBlob). Also the exact paths: a cut with no
// angle and a quarter turn. Fastest of a few runs each, taken in turns.
import { engineFiles, engineWasm, launchBenchBrowser, openEnginePage } from './engine-page.mjs';
import { photoCanvasSource } from './photo.mjs';

const W = 6000;
const H = 4000;
const REPS = Number(process.env.NORVAN_BENCH_REPS || 3);

const wasmFile = engineWasm();
if (!wasmFile) {
  console.log('engine.wasm not built: skipping the crop bench');
  process.exit(0);
}
const files = await engineFiles(wasmFile);

const browser = await launchBenchBrowser();
try {
  const page = await openEnginePage(browser, files);
  const out = await page.evaluate(
    async ({ W, H, REPS, makePhoto }) => {
      const { RenderEngine } = window.NorvanClient;
      const canvas = await new Function(`return (${makePhoto})`)()(W, H);
      const engine = new RenderEngine({ workers: 1 });
      await engine.ready();
      // The photo as the page holds it: a PNG blob made by the engine's encoder.
      const png = await engine.png(canvas);
      const box = { x: 0.03, y: 0.03, w: 0.94, h: 0.94 };
      const angle = 3.5;
      const cw = Math.round(box.w * W);
      const ch = Math.round(box.h * H);
      const canvasCrop = async () => {
        const bmp = await createImageBitmap(png);
        const c = new OffscreenCanvas(W, H);
        const g = c.getContext('2d');
        g.translate(W / 2, H / 2);
        g.rotate((angle * Math.PI) / 180);
        g.drawImage(bmp, -W / 2, -H / 2);
        bmp.close();
        const cut = new OffscreenCanvas(cw, ch);
        cut.getContext('2d').drawImage(c, Math.round(box.x * W), Math.round(box.y * H), cw, ch, 0, 0, cw, ch);
        return cut.convertToBlob({ type: 'image/png' });
      };
      const runs = {
        crop_apply_24mp: () => engine.reframe(png, { angle, ...box }),
        crop_apply_24mp_canvas: canvasCrop,
        crop_cut_24mp: () => engine.reframe(png, box),
        crop_turn_24mp: () => engine.reframe(png, { quarters: 1 }),
      };
      const best = Object.fromEntries(Object.keys(runs).map((k) => [k, Infinity]));
      for (let i = 0; i < REPS; i++)
        for (const [k, fn] of Object.entries(runs)) {
          const t = performance.now();
          await fn();
          best[k] = Math.min(best[k], performance.now() - t);
        }
      const r = await engine.reframe(png, { angle, ...box });
      engine.terminate();
      return { ...best, size: `${r.width}x${r.height}` };
    },
    { W, H, REPS, makePhoto: photoCanvasSource },
  );
  for (const [k, v] of Object.entries(out)) if (typeof v === 'number') console.log(`bench ${k} ${v.toFixed(1)}`);
  console.log(`ratio crop_apply_24mp_canvas_over_engine ${(out.crop_apply_24mp_canvas / out.crop_apply_24mp).toFixed(2)}`);
  if (out.size !== `${Math.round(0.94 * W)}x${Math.round(0.94 * H)}`) console.log(`crop bench: the result is ${out.size}`);
} finally {
  await browser.close();
}
