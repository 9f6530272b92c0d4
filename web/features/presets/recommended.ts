// The recommended looks: rows of numbers for one engine operator
// (`recommendedLook`). Units: ex, ct, fd and gr are fractions, tm and tn
// levels, sat a factor; sh and hl are the shadow and highlight tint colours.
import type { RecommendedLookParams } from '../../engine/schema.gen';

export type RecType = 'color' | 'portrait' | 'combo';
export interface RecPreset {
  name: string;
  p: RecommendedLookParams;
}
export interface RecGroup {
  name: string;
  type: RecType;
  presets: RecPreset[];
}

type Row = [string, RecommendedLookParams];
const mono = (name: string, ct: number, fd: number, more: RecommendedLookParams = {}): Row => [name, { mono: true, ct, fd, ...more }];
const g = (name: string, type: RecType, rows: Row[]): RecGroup => ({ name, type, presets: rows.map(([n, p]) => ({ name: n, p })) });

export const RECOMMENDED: readonly RecGroup[] = [
  g('Cinematic', 'color', [
    ['Cinematic Cool Hokkaido Hues', { ex: -0.02, ct: 0.18, sat: 0.88, tm: -14, tn: 3, fd: 0.1, sh: [40, 70, 110], hl: [255, 246, 232] }],
    ['Cinematic Warm West Coast Hues', { ex: 0.02, ct: 0.16, sat: 0.95, tm: 14, tn: -2, fd: 0.09, sh: [50, 45, 80], hl: [255, 238, 205] }],
  ]),
  g('B&W', 'color', [
    mono('Velvet', 0.1, 0.14, { ex: -0.02 }),
    mono('Pearl', -0.06, 0.16, { ex: 0.06 }),
    mono('Piazza', 0.24, 0.04),
    mono('Graphite', 0.3, 0.02, { ex: -0.05 }),
    mono('Quiet', -0.1, 0.2, { ex: 0.04 }),
    mono('Veil', -0.14, 0.26, { ex: 0.07 }),
    mono('Leica Mono', 0.22, 0.03, { gr: 0.1 }),
    mono('Fuji ACROS 100II', 0.14, 0.06, { gr: 0.16 }),
    mono('BW Polaroid', -0.04, 0.22, { gr: 0.2, ex: 0.03 }),
    mono('Traveler', 0.16, 0.1, { gr: 0.12 }),
    mono('Grit', 0.36, 0.02, { gr: 0.26, ex: -0.04 }),
    mono('Foodie', 0.08, 0.12, { ex: 0.05 }),
    mono('Quorvatin Mono', 0.26, 0.08, { gr: 0.18, ex: -0.03 }),
    mono('Street Soul', 0.32, 0.05, { gr: 0.22 }),
    mono('Leica Style', 0.2, 0.07, { gr: 0.08 }),
    mono('Mirret Classic', 0.34, 0, { ex: -0.02 }),
    mono('Kodak Film', 0.12, 0.12, { gr: 0.2 }),
    mono('Still', 0.06, 0.14, { ex: 0.02 }),
    mono('Memoir', 0.04, 0.24, { gr: 0.14, ex: 0.04 }),
    mono('Grainy Nostalgia', 0.1, 0.2, { gr: 0.34 }),
    mono('Clean Minimal', 0.02, 0.06, { ex: 0.08 }),
  ]),
  g('Portrait', 'portrait', [
    ['Natural 01', { ex: 0.04, ct: 0.04, sat: 1.02, tm: 3 }],
    ['Natural 02', { ex: 0.06, ct: 0.02, sat: 1.04, tm: 5, tn: -1 }],
    ['High-End 01', { ex: 0.05, ct: 0.12, sat: 0.98, tm: 2, fd: 0.06 }],
    ['Glowing 01', { ex: 0.1, ct: -0.04, sat: 1.06, tm: 6, fd: 0.1 }],
    ['Glowing 02', { ex: 0.13, ct: -0.06, sat: 1.08, tm: 8, fd: 0.13 }],
    ['Glowing 03', { ex: 0.16, ct: -0.08, sat: 1.1, tm: 10, fd: 0.16 }],
    ['Lifestyle Portrait', { ex: 0.07, ct: 0.06, sat: 1.05, tm: 6, fd: 0.08 }],
  ]),
  g('Event', 'combo', [
    ['Wedding 01', { ex: 0.09, ct: 0.02, sat: 0.98, tm: 4, fd: 0.12, hl: [255, 250, 242] }],
    ['Wedding 02', { ex: 0.12, ct: -0.02, sat: 0.94, tm: 6, fd: 0.16, hl: [255, 248, 238] }],
    ['Wedding 03', { ex: 0.07, ct: 0.06, sat: 1.0, tm: 3, fd: 0.1 }],
    ['Graduation', { ex: 0.05, ct: 0.1, sat: 1.06, tm: 2 }],
    ['Event', { ex: 0.04, ct: 0.08, sat: 1.04, tm: 1 }],
  ]),
  g('Headshot', 'portrait', [
    ['Headshot 01', { ex: 0.05, ct: 0.1, sat: 1.0, tm: 2, fd: 0.05 }],
    ['Headshot 02', { ex: 0.07, ct: 0.08, sat: 1.02, tm: 4, fd: 0.07 }],
    ['Headshot 03', { ex: 0.03, ct: 0.14, sat: 0.98, tm: 1, fd: 0.03 }],
    ['School 01', { ex: 0.08, ct: 0.06, sat: 1.05, tm: 3, fd: 0.06 }],
    ['School 02', { ex: 0.1, ct: 0.04, sat: 1.07, tm: 5, fd: 0.08 }],
  ]),
  g('Family', 'combo', [
    ['Baby & Child 01', { ex: 0.12, ct: -0.04, sat: 1.04, tm: 7, fd: 0.14, hl: [255, 249, 240] }],
    ['Baby & Child 02', { ex: 0.15, ct: -0.06, sat: 1.02, tm: 9, fd: 0.18, hl: [255, 247, 236] }],
    ['Maternity 01', { ex: 0.1, ct: 0, sat: 0.96, tm: 6, fd: 0.14 }],
    ['Maternity 02', { ex: 0.12, ct: -0.03, sat: 0.92, tm: 8, fd: 0.18 }],
    ['Family 01', { ex: 0.08, ct: 0.05, sat: 1.05, tm: 5, fd: 0.09 }],
    ['Family 02', { ex: 0.1, ct: 0.03, sat: 1.08, tm: 7, fd: 0.11 }],
  ]),
  g('Tone', 'color', [
    ['Bright', { ex: 0.18, ct: -0.02, sat: 1.03, fd: 0.08 }],
    ['Warm Skin Tone 01', { ex: 0.05, ct: 0.03, sat: 1.04, tm: 11, tn: -3 }],
    ['Warm Skin Tone 02', { ex: 0.07, ct: 0.05, sat: 1.07, tm: 16, tn: -5 }],
  ]),
  g('Film', 'color', [
    ['Classic NC 01', { ex: 0.03, ct: 0.08, sat: 0.9, tm: 4, fd: 0.18, gr: 0.14, sh: [46, 52, 62] }],
    ['Classic NC 02', { ex: 0.01, ct: 0.12, sat: 0.85, tm: -3, fd: 0.22, gr: 0.2, sh: [40, 48, 66] }],
  ]),
];

export const TYPE_COLOURS: Readonly<Record<RecType, string>> = { color: '#4a9eff', portrait: '#3fbf6f', combo: '#e8a33a' };

export function findRecommended(name: string): { group: RecGroup; preset: RecPreset } | null {
  for (const group of RECOMMENDED) {
    const preset = group.presets.find((p) => p.name === name);
    if (preset) return { group, preset };
  }
  return null;
}
