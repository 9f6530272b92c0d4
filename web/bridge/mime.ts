// MIME type of an image file known only by its name (files the host hands
// over as name plus bytes). A wrong type makes encoders and the server misread
// the file, so every accepted extension keeps its own type; unknown names
// fall back to JPEG, the most common camera format.
const TYPES: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  webp: 'image/webp',
  bmp: 'image/bmp',
  tif: 'image/tiff',
  tiff: 'image/tiff',
  gif: 'image/gif',
  avif: 'image/avif',
};

export function imageTypeForName(name: string): string {
  const lower = String(name || '').toLowerCase();
  const dot = lower.lastIndexOf('.');
  const ext = dot >= 0 ? lower.slice(dot + 1) : '';
  return TYPES[ext] ?? 'image/jpeg';
}
