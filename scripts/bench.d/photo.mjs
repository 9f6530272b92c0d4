// The benchmarks' 24-megapixel photo: the portrait enlarged with smoothing,
// plus a little grain so that it does not compress like a flat drawing.

/**
 * Runs in the page: draws /photo.png at w x h into a new canvas and returns it.
 * Pass it as `photoCanvasSource` and rebuild it with `new Function`.
 */
async function photoCanvas(w, h) {
  const bmp = await createImageBitmap(await (await fetch('/photo.png')).blob());
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d');
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(bmp, 0, 0, w, h);
  const img = ctx.getImageData(0, 0, w, h);
  let seed = 12345;
  for (let i = 0; i < img.data.length; i++) {
    if ((i & 3) === 3) continue;
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    img.data[i] = img.data[i] + ((seed >>> 28) - 8);
  }
  ctx.putImageData(img, 0, 0);
  return canvas;
}

/** Source text of photoCanvas, for page.evaluate. */
export const photoCanvasSource = photoCanvas.toString();
