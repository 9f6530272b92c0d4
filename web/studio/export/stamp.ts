// Where the name stamp goes. Pure, tested directly.

export interface StampLayout {
  /** Font size in px. */
  fs: number;
  pad: number;
  lineWidth: number;
}

/** The name stamp's size: 4 % of the short side, at least 13 px, inset by 0.7 of itself. */
export function stampLayout(width: number, height: number): StampLayout {
  const fs = Math.max(13, Math.round(Math.min(width, height) * 0.04));
  return { fs, pad: Math.round(fs * 0.7), lineWidth: Math.max(1, fs * 0.07) };
}
