// Loads engine.wasm once. XMLHttpRequest rather than fetch(): the desktop host
// serves the page on a custom URL scheme that fetch() does not support.

/** The exports of engine.wasm (see engine/wasm/abi.hpp for the layouts). */
export interface EngineExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  norvan_alloc(bytes: number): number;
  norvan_free(ptr: number): void;
  norvan_light_bake(rgba: number, w: number, h: number, p: number): number;
  norvan_filter_chain(rgba: number, w: number, h: number, p: number): number;
  norvan_apply_lut3(rgba: number, w: number, h: number, luts: number): number;
  norvan_box_blur(rgba: number, w: number, h: number, p: number): number;
  norvan_gaussian_blur(rgba: number, w: number, h: number, p: number): number;
  norvan_png_encode(rgba: number, w: number, h: number): number;
  norvan_png_data(): number;
  norvan_frame_size(w: number, h: number, p: number, out: number): number;
  norvan_reframe(rgba: number, w: number, h: number, p: number, dst: number): number;
  norvan_crc32(crc: number, data: number, n: number): number;
  norvan_basic(rgba: number, w: number, h: number, p: number): number;
  norvan_levels(rgba: number, w: number, h: number, p: number): number;
  norvan_curve(rgba: number, w: number, h: number, p: number): number;
  norvan_hsl(rgba: number, w: number, h: number, p: number): number;
  norvan_calibration(rgba: number, w: number, h: number, p: number): number;
  norvan_selective(rgba: number, w: number, h: number, p: number): number;
  norvan_grade(rgba: number, w: number, h: number, p: number): number;
  norvan_look(rgba: number, w: number, h: number, p: number): number;
  norvan_auto_white_balance(rgba: number, w: number, h: number, out: number): number;
  norvan_eyedropper_gains(rgba: number, w: number, h: number, p: number, out: number): number;
  norvan_apply_gains(rgba: number, w: number, h: number, p: number): number;
  norvan_levels_histogram(rgba: number, w: number, h: number, p: number, out: number): number;
  norvan_panel_histogram(rgba: number, w: number, h: number, out: number): number;
  norvan_box_blur_plane(values: number, w: number, h: number, radius: number): number;
  norvan_face_mask(rgba: number, imgW: number, imgH: number, prog: number, n: number, x: number, y: number, bw: number, bh: number, out: number): number;
  norvan_retouch(rgba: number, w: number, h: number, weights: number, p: number): number;
  norvan_warp(rgba: number, w: number, h: number, p: number): number;
  norvan_rsb_warp(rgba: number, w: number, h: number, p: number): number;
}

function loadBytes(url: string): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', url);
    xhr.responseType = 'arraybuffer';
    xhr.onload = () => {
      // Custom schemes report status 0 on success.
      if ((xhr.status === 0 || (xhr.status >= 200 && xhr.status < 300)) && xhr.response instanceof ArrayBuffer) {
        resolve(xhr.response);
      } else {
        reject(new Error(`engine.wasm: HTTP ${xhr.status}`));
      }
    };
    xhr.onerror = () => reject(new Error('engine.wasm: could not be loaded'));
    xhr.send();
  });
}

/** Fetches and instantiates the module at `url`. */
export async function instantiateEngine(url: string): Promise<EngineExports> {
  const bytes = await loadBytes(url);
  const { instance } = await WebAssembly.instantiate(bytes, {});
  const ex = instance.exports as unknown as EngineExports;
  ex._initialize();
  return ex;
}
