// Which live section a slider of the colour panel belongs to (first rule that matches).
export function sectionOf(id: string, hslband = false): string | null {
  if (hslband) return 'hsl';
  if (id.startsWith('cb-') || id === 's-saturation' || id === 's-vibrance') return 'basic';
  if (id === 'cm-lvb' || id === 'cm-lvw' || id === 'cm-lvg') return 'levels';
  if (id === 'cm-denoise' || id === 'cm-texture' || id === 'cm-sharpen' || /^dt-(sh|lu|co)-/.test(id)) return 'detail';
  if (id === 'cm-grain' || id.startsWith('gr-')) return 'grain';
  if (['cm-lnd', 'cm-lnv', 'cm-lnc', 'cm-lnb', 'cm-lnm'].includes(id)) return 'lens';
  if (id.startsWith('dt-')) return 'distortion';
  if (id.startsWith('sc-')) return 'selective';
  if (id.startsWith('cal-')) return 'calibration';
  if (id.startsWith('cgl-') || id === 'gd-blend' || id === 'gd-balance') return 'grade';
  return null;
}
