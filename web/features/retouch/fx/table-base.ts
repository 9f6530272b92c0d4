// The base rows of the effects table: one slider each, in panel order. Recipes
// name kernels with their amounts for the slider value v (−1..1 or 0..1);
// "wh" is the box's longer side.
import type { KernelStep } from '../../../engine/index';
import type { FxOp } from './kernels';
import { spotTuple } from './kernels';
import { at, bloat, centroid, lm, push, pushPair, toRow, warpOp, type FxCtx, type FxRow, type RowSpec } from './row';

// Kernel steps by name, as the recipes read.
type Extra = Omit<KernelStep, 'kernel' | 'amount'>;
const k =
  (kernel: KernelStep['kernel'] & string) =>
  (amount: number, extra: Extra = {}): FxOp => ({ kernel: kernel as never, amount, ...extra });
export const smooth = (a: number, r: number, keep = 0.4): FxOp => k('smooth')(a, { radius: r, keep });
export const heal = (a: number, r: number): FxOp => k('heal')(a, { radius: r });
export const dodgeBurn = (a: number): FxOp => k('dodgeBurn')(a);
export const whiten = (a: number): FxOp => k('whiten')(a);
export const sat = (a: number): FxOp => k('sat')(a);
export const deRed = (a: number): FxOp => k('deRed')(a);
export const texture = (a: number): FxOp => k('texture')(a);
export const clarity = (a: number, r = 12): FxOp => k('clarity')(a, { radius: r });
export const demoire = (a: number): FxOp => k('demoire')(a);
export const unifyColor = (a: number, r = 0): FxOp => k('unifyColor')(a, { radius: r });
export const evenLuma = (a: number, r = 0): FxOp => k('evenLuma')(a, { radius: r });
export const darkenBright = (a: number): FxOp => k('darkenBright')(a);
export const lightenDark = (a: number): FxOp => k('lightenDark')(a);
export const debanding = (a: number, seed = 1): FxOp => k('debanding')(a, { seed });
export const flattenToDominant = (a: number): FxOp => k('flattenTo')(a, { dominant: true });

/** Iris circles moved into the box. */
function irisesInBox(c: FxCtx): { cx: number; cy: number; r: number }[] {
  return (c.irises ?? []).map((i) => ({ cx: i.x - c.box.x, cy: i.y - c.box.y, r: i.r }));
}

const catchSpots = (c: FxCtx) => spotTuple(irisesInBox(c).map((i) => ({ cx: i.cx - 0.32 * i.r, cy: i.cy - 0.34 * i.r, r: Math.max(2, 0.42 * i.r) })));
export const flareSpots = (c: FxCtx) => spotTuple(irisesInBox(c));

const SKIN = 'Da';
const EYES = 'Mắt';
const TEETH = 'Răng';
const MOUTH = 'Miệng';
const FACE = 'Khuôn mặt';
const NOSE = 'Mũi';
const BROWS = 'Chân mày';
const HAIR = 'Tóc';
const BODY = 'Cơ thể';
export const BG = 'Xử lý nền nâng cao';
export const CLOTHES = 'Là phẳng trang phục';

const retouch = (grp: string) => ({ pan: 'retouch' as const, grp });
const geo = { needFc: true, warp: true };

/** Eye box widths from the eye landmark sets (for Eye Symmetry). */
function eyeWidth(c: FxCtx, idx: readonly number[]): number {
  const xs = idx.map((i) => lm(c, i)?.[0]).filter((x): x is number => x !== undefined);
  return xs.length ? Math.max(...xs) - Math.min(...xs) : 0;
}
const EYE_L = [33, 7, 163, 144, 145, 153, 154, 155, 133, 173, 157, 158, 159, 160, 161, 246];
const EYE_R = [263, 249, 390, 373, 374, 380, 381, 382, 362, 398, 384, 385, 386, 387, 388, 466];

const SPECS: RowSpec[] = [
  { id: 'skinunify', ...retouch(SKIN), lb: 'Đều màu da AI', en: 'AI Skin Unify', region: 'faceSkin', ops: (v) => [unifyColor(0.9 * v)] },
  { id: 'skinlighten', ...retouch(SKIN), lb: 'Làm sáng da', en: 'Skin Lighten', region: 'faceSkin', bi: true, ops: (v) => [dodgeBurn(0.3 * v)] },
  { id: 'skintexture', ...retouch(SKIN), lb: 'Kết cấu da', en: 'Skin Texture', region: 'faceSkin', bi: true, ops: (v) => [texture(0.8 * v)] },
  { id: 'neutralgray', ...retouch(SKIN), lb: 'Xám trung tính', en: 'Neutral Gray', region: 'faceSkin', ops: (v) => [evenLuma(0.85 * v)] },
  { id: 'tanlines', ...retouch(BODY), lb: 'Xoá vết rám nắng', en: 'Remove Tan Lines', region: 'bodySkin', ops: (v, c) => [unifyColor(v, 0.04 * c.wh), lightenDark(0.5 * v)] },
  { id: 'bodyunify', ...retouch(BODY), lb: 'Đều màu da cơ thể', en: 'Body Skin Unify', region: 'bodySkin', ops: (v) => [unifyColor(0.9 * v)] },
  { id: 'stubble', ...retouch(SKIN), lb: 'Xoá râu lún phún', en: 'Remove Stubble', region: 'beardZone', ops: (v, c) => [heal(v, Math.max(3, 0.02 * c.wh))] },
  { id: 'whitehair', ...retouch(HAIR), lb: 'Xoá tóc bạc', en: 'Remove White Hair', region: 'hair', ops: (v) => [darkenBright(v)] },
  { id: 'whitebeard', ...retouch(SKIN), lb: 'Xoá râu bạc', en: 'Remove White Beard', region: 'beardZone', ops: (v) => [darkenBright(v)] },
  { id: 'bodyhair', ...retouch(BODY), lb: 'Xoá lông cơ thể', en: 'Remove Body Hair', region: 'bodySkin', ops: (v, c) => [heal(0.85 * v, Math.max(2, 0.006 * c.wh))] },
  { id: 'eyevein', ...retouch(EYES), lb: 'Xoá tia máu đỏ', en: 'Remove Red Blood', region: 'eyeWhite', ops: (v) => [deRed(v), smooth(0.5 * v, 2, 0.2)] },
  { id: 'redeye', ...retouch(EYES), lb: 'Giảm mắt đỏ', en: 'Red-eye Reduction', region: 'iris', ops: (v) => [deRed(v), sat(-0.8 * v)] },
  { id: 'catchlight', ...retouch(EYES), lb: 'Mắt sáng', en: 'Bright Eye', region: 'iris', needFc: true, ops: (v, c) => [{ kernel: 'catchlight', amount: 0.85 * v, spots: catchSpots(c) }] },
  { id: 'irisbright', ...retouch(EYES), lb: 'Độ sáng tròng mắt', en: 'Iris Brightness', region: 'iris', bi: true, ops: (v) => [dodgeBurn(0.35 * v), sat(0.3 * v)] },
  { id: 'eyelidgen', ...retouch(EYES), lb: 'Tạo mắt hai mí', en: 'Double Eyelid', region: 'eyelidCrease', ops: (v) => [dodgeBurn(-0.45 * v)] },
  { id: 'eyelidoff', ...retouch(EYES), lb: 'Xoá mắt hai mí', en: 'Remove Double Eyelid', region: 'eyelidCrease', ops: (v, c) => [heal(v, Math.max(2, 0.02 * c.wh))] },
  {
    id: 'eyesize', ...retouch(EYES), lb: 'Kích thước mắt', en: 'Eyes Size', region: 'eyeWhite', bi: true, ...geo,
    ops: (v, c) => [warpOp([...bloat(c, c.M.eyeL, 0.42 * c.M.eyeW, -0.22 * v), ...bloat(c, c.M.eyeR, 0.42 * c.M.eyeW, -0.22 * v)])],
  },
  { id: 'toothbeauty', ...retouch(TEETH), lb: 'Răng đẹp', en: 'Tooth Beauty', region: 'teeth', ops: (v) => [smooth(0.8 * v, 3, 0.3), whiten(0.35 * v)] },
  { id: 'lipflake', ...retouch(MOUTH), lb: 'Phục hồi nếp nhăn môi', en: 'Lip Wrinkle Repair', region: 'lipsFull', ops: (v, c) => [heal(0.9 * v, Math.max(2, 0.03 * c.wh))] },
  {
    id: 'closemouth', ...retouch(MOUTH), lb: 'Khép miệng', en: 'Close Mouth', region: 'lipsFull', ...geo,
    ops: (v, c) => {
      const r = 0.6 * c.M.eyeW, [mx, my] = c.M.mouth;
      return [warpOp([...push(c, at(mx, my - 0.35 * r), r, 0.3 * v, 0, 0.4 * r), ...push(c, at(mx, my + 0.35 * r), r, 0.3 * v, 0, -0.4 * r)])];
    },
  },
  { id: 'smilelift', ...retouch(MOUTH), lb: 'Cười chúm môi', en: 'Pursed Lips Smile', region: 'perioral', bi: true, ...geo, ops: (v, c) => {
      const r = 0.42 * c.M.eyeW;
      return [warpOp([...push(c, lm(c, 61), r, 0.35 * v, 0, -0.5 * r), ...push(c, lm(c, 291), r, 0.35 * v, 0, -0.5 * r)])];
    } },
  { id: 'facestereo', ...retouch(FACE), lb: 'Khuôn mặt lập thể', en: 'Face Stereo', region: 'tzone', bi: true, ops: (v) => [dodgeBurn(0.22 * v)] },
  { id: 'facecontour', ...retouch(FACE), lb: 'Tạo khối 3D', en: 'Face Shaping 3D', region: 'cheeks', ops: (v) => [dodgeBurn(-0.2 * v), clarity(0.4 * v, 14)] },
  {
    id: 'faceplump', ...retouch(FACE), lb: 'Làm đầy mặt', en: 'Face Plump', region: 'cheeks', bi: true, ...geo,
    ops: (v, c) => {
      const { eyeL, eyeR, chin, fw } = c.M;
      return [warpOp([eyeL, eyeR].flatMap((e) => bloat(c, at(e[0], (e[1] + chin[1]) / 2), 0.3 * fw, 0.16 * v)))];
    },
  },
  { id: 'jawshade', ...retouch(FACE), lb: 'Bóng đường hàm', en: 'Jawline Shadow', region: 'jawline', bi: true, ops: (v) => [dodgeBurn(-0.25 * v)] },
  { id: 'nosecontour', ...retouch(NOSE), lb: 'Tạo khối mũi', en: 'Nose Contour', region: 'nose', bi: true, ops: (v) => [clarity(0.55 * v, 10), dodgeBurn(0.1 * v)] },
  { id: 'collarbone', ...retouch(BODY), lb: 'Nổi xương quai xanh', en: 'Collarbone Enhance', region: 'chestUpper', ops: (v) => [clarity(0.8 * v, 16)] },
  {
    id: 'chestshape', ...retouch(BODY), lb: 'Chỉnh vòng một', en: 'Repair Breast', region: 'chestUpper', bi: true, ...geo,
    ops: (v, c) => {
      const { chin, fw, fh } = c.M;
      return [warpOp([-1, 1].flatMap((s) => bloat(c, at(chin[0] + s * 0.36 * fw, chin[1] + 0.95 * fh), 0.42 * fw, 0.14 * v)))];
    },
  },
  { id: 'growthline', ...retouch(BODY), lb: 'Xoá rạn da', en: 'Growth Lines', region: 'bodySkin', ops: (v, c) => [heal(0.9 * v, Math.max(3, 0.012 * c.wh)), unifyColor(0.5 * v)] },
  { id: 'bgdemoire', pan: 'bgadj', grp: BG, lb: 'Khử vân moiré nền', en: 'Background De-Moire', region: 'all', ops: (v) => [demoire(v)] },
  { id: 'bgtexture', pan: 'bgadj', grp: BG, lb: 'Làm phẳng phông', en: 'Backdrop Flatten', region: 'all', ops: (v, c) => [unifyColor(0.8 * v, 0.03 * c.wh)] },
  { id: 'clothcrease', pan: 'clothadj', grp: CLOTHES, lb: 'Nếp nhăn trang phục', en: 'Clothes Crease', region: 'clothes', ops: (v, c) => [evenLuma(0.8 * v, 0.04 * c.wh), smooth(0.5 * v, Math.max(3, 0.008 * c.wh), 0.5)] },
  { id: 'clothclean', pan: 'clothadj', grp: CLOTHES, lb: 'Xoá xơ vải', en: 'Clothes Lint Removal', region: 'clothes', ops: (v, c) => [heal(0.8 * v, Math.max(2, 0.005 * c.wh))] },
  { id: 'foreheadh', ...retouch(FACE), lb: 'Chiều cao trán', en: 'Forehead Height', region: 'forehead', bi: true, ...geo, ops: (v, c) => [warpOp(push(c, lm(c, 10), 0.62 * c.M.fw, 0.32 * v, 0, -0.1 * c.M.fh))] },
  {
    id: 'foreheadw', ...retouch(FACE), lb: 'Độ rộng trán', en: 'Forehead Width', region: 'forehead', bi: true, ...geo,
    ops: (v, c) => {
      const t = lm(c, 10), { fw, fh } = c.M;
      return t ? [warpOp([-1, 1].flatMap((s) => push(c, at(t[0] + s * 0.34 * fw, t[1] + 0.05 * fh), 0.42 * fw, 0.3 * v, s * 0.08 * fw, 0)))] : [];
    },
  },
  { id: 'cheekbone', ...retouch(FACE), lb: 'Gò má', en: 'Cheekbone', region: 'cheeks', bi: true, ...geo, ops: (v, c) => [warpOp(pushPair(c, [centroid(c, [116, 117, 118]), centroid(c, [345, 346, 347])], 0.26 * c.M.fw, 0.3 * v, 0.07 * c.M.fw))] },
  { id: 'jawwidth', ...retouch(FACE), lb: 'Độ rộng hàm', en: 'Jaw Width', region: 'faceAll', bi: true, ...geo, ops: (v, c) => [warpOp(pushPair(c, [lm(c, 172), lm(c, 397)], 0.34 * c.M.fw, 0.34 * v, 0.08 * c.M.fw))] },
  { id: 'chinlen', ...retouch(FACE), lb: 'Độ dài cằm', en: 'Chin Length', region: 'chin', bi: true, ...geo, ops: (v, c) => [warpOp(push(c, c.M.chin, 0.34 * c.M.fw, 0.34 * v, 0, 0.07 * c.M.fh))] },
  {
    id: 'chinshape', ...retouch(FACE), lb: 'Dáng cằm', en: 'Chin Shape', region: 'chin', bi: true, ...geo,
    ops: (v, c) => {
      const r = 0.26 * c.M.fw, [cx, cy] = c.M.chin, y = cy - 0.02 * c.M.fh;
      return [warpOp(pushPair(c, [at(cx - 0.55 * r, y), at(cx + 0.55 * r, y)], r, 0.34 * v, -0.28 * r))];
    },
  },
  {
    id: 'nosebridge', ...retouch(NOSE), lb: 'Sống mũi', en: 'Nose Bridge', region: 'nose', bi: true, ...geo,
    ops: (v, c) => {
      const r = 0.3 * c.M.eyeW, p = lm(c, 6);
      return p ? [warpOp([-1, 1].flatMap((s) => push(c, at(p[0] + s * 0.5 * r, p[1]), r, 0.3 * v, -s * 0.3 * r, 0)))] : [];
    },
  },
  { id: 'nosetip', ...retouch(NOSE), lb: 'Đầu mũi', en: 'Nose Tip', region: 'nose', bi: true, ...geo, ops: (v, c) => [warpOp(bloat(c, lm(c, 1), 0.26 * c.M.eyeW, -0.16 * v))] },
  {
    id: 'nosewidth', ...retouch(NOSE), lb: 'Độ rộng mũi', en: 'Nose Width', region: 'nose', bi: true, ...geo,
    ops: (v, c) => {
      const r = 0.22 * c.M.eyeW;
      return [warpOp(pushPair(c, [lm(c, 98), lm(c, 327)], r, 0.32 * v, -0.34 * r))];
    },
  },
  {
    id: 'eyesym', ...retouch(EYES), lb: 'Cân đối mắt', en: 'Eye Symmetry', region: 'eyeWhite', ...geo,
    ops: (v, c) => {
      const wl = eyeWidth(c, EYE_L), wr = eyeWidth(c, EYE_R);
      const big = Math.max(wl, wr), small = Math.min(wl, wr);
      const gap = big > 0 ? (big - small) / big : 0;
      if (gap < 0.01) return [];
      return [warpOp(bloat(c, wl < wr ? c.M.eyeL : c.M.eyeR, 0.4 * c.M.eyeW, 0.55 * gap * v))];
    },
  },
  {
    id: 'eyealign', ...retouch(EYES), lb: 'Cân ngang mắt', en: 'Horizontal Eye Alignment', region: 'eyeWhite', ...geo,
    ops: (v, c) => {
      const d = c.M.eyeR[1] - c.M.eyeL[1];
      if (Math.abs(d) < 0.6) return [];
      const r = 0.45 * c.M.eyeW;
      return [warpOp([...push(c, c.M.eyeL, r, 0.5 * v, 0, d / 2), ...push(c, c.M.eyeR, r, 0.5 * v, 0, -d / 2)])];
    },
  },
  { id: 'iriscorrect', ...retouch(EYES), lb: 'Chỉnh tròng mắt AI', en: 'AI Iris Correction', region: 'iris', ops: (v) => [clarity(0.9 * v, 5), sat(0.25 * v)] },
  { id: 'eyewhitecleanse', ...retouch(EYES), lb: 'Làm sạch lòng trắng', en: 'Eye White Cleanse', region: 'eyeWhite', ops: (v) => [whiten(0.55 * v), heal(0.5 * v, 2)] },
  { id: 'browdense', ...retouch(BROWS), lb: 'Độ dày chân mày', en: 'Eyebrow Density', region: 'brows', bi: true, ops: (v) => [dodgeBurn(-0.3 * v), texture(Math.max(0, v) * 0.5)] },
  {
    id: 'browarch', ...retouch(BROWS), lb: 'Độ cong chân mày', en: 'Arch Height', region: 'brows', bi: true, ...geo,
    ops: (v, c) => {
      const r = 0.24 * c.M.eyeW;
      return [warpOp([...push(c, lm(c, 105), r, 0.32 * v, 0, -0.4 * r), ...push(c, lm(c, 334), r, 0.32 * v, 0, -0.4 * r)])];
    },
  },
  { id: 'upperlip', ...retouch(MOUTH), lb: 'Môi trên', en: 'Upper Lip', region: 'lipsFull', bi: true, ...geo, ops: (v, c) => {
      const r = 0.4 * c.M.eyeW;
      return [warpOp(push(c, at(c.M.mouth[0], c.M.mouth[1] - 0.3 * r), r, 0.28 * v, 0, -0.22 * r))];
    } },
  { id: 'lowerlip', ...retouch(MOUTH), lb: 'Môi dưới', en: 'Lower Lip', region: 'lipsFull', bi: true, ...geo, ops: (v, c) => {
      const r = 0.4 * c.M.eyeW;
      return [warpOp(push(c, at(c.M.mouth[0], c.M.mouth[1] + 0.3 * r), r, 0.28 * v, 0, 0.22 * r))];
    } },
  { id: 'mouthwidth', ...retouch(MOUTH), lb: 'Độ rộng miệng', en: 'Mouth Width', region: 'perioral', bi: true, ...geo, ops: (v, c) => {
      const r = 0.3 * c.M.eyeW;
      return [warpOp(pushPair(c, [lm(c, 61), lm(c, 291)], r, 0.3 * v, 0.3 * r))];
    } },
  { id: 'bigsmile', ...retouch(MOUTH), lb: 'Cười tươi', en: 'Big Smile', region: 'perioral', ...geo, ops: (v, c) => {
      const r = 0.42 * c.M.eyeW;
      return [warpOp(pushPair(c, [lm(c, 61), lm(c, 291)], r, 0.4 * v, 0.22 * r, -0.34 * r))];
    } },
  { id: 'teethedge', ...retouch(TEETH), lb: 'Sửa cạnh răng', en: 'Fix Teeth Edge', region: 'teeth', ops: (v) => [heal(0.7 * v, 2), clarity(0.4 * v, 4)] },
  { id: 'hairtop', ...retouch(HAIR), lb: 'Độ phồng đỉnh tóc', en: 'Top Hair Volume', region: 'hairTop', bi: true, ...geo, ops: (v, c) => {
      const t = lm(c, 10);
      return t ? [warpOp(push(c, at(t[0], t[1] - 0.22 * c.M.fh), 0.55 * c.M.fw, 0.34 * v, 0, -0.09 * c.M.fh))] : [];
    } },
  { id: 'hairside', ...retouch(HAIR), lb: 'Độ phồng tóc hai bên', en: 'Side Hair Volume', region: 'hairSide', bi: true, ...geo, ops: (v, c) => {
      const t = lm(c, 10), { fw, fh } = c.M;
      return t ? [warpOp([-1, 1].flatMap((s) => push(c, at(t[0] + s * 0.52 * fw, t[1] + 0.24 * fh), 0.3 * fw, 0.3 * v, s * 0.07 * fw, 0)))] : [];
    } },
  { id: 'hairstray', ...retouch(HAIR), lb: 'Xoá tóc con', en: 'Remove Stray Hairs', region: 'hair', ops: (v, c) => [heal(0.85 * v, Math.max(2, 0.008 * c.wh))] },
  { id: 'hairsmooth2', ...retouch(HAIR), lb: 'Tóc mượt', en: 'Smooth Hair', region: 'hair', ops: (v, c) => [smooth(0.7 * v, Math.max(2, 0.006 * c.wh), 0.55)] },
  { id: 'hairgloss2', ...retouch(HAIR), lb: 'Tóc bóng', en: 'Luminous Hair', region: 'hair', ops: (v) => [clarity(0.5 * v, 10), dodgeBurn(0.1 * v)] },
  { id: 'hairunify', ...retouch(HAIR), lb: 'Đều màu tóc', en: 'Unify Hair Color', region: 'hair', ops: (v) => [unifyColor(0.85 * v)] },
  { id: 'hairtexture', ...retouch(HAIR), lb: 'Chi tiết sợi tóc', en: 'Hair Texture Refinement', region: 'hair', bi: true, ops: (v) => [texture(0.8 * v)] },
  { id: 'hairlinefill', ...retouch(HAIR), lb: 'Lấp đường ngôi', en: 'Fill Hair Part Line', region: 'hairline', ops: (v) => [darkenBright(0.9 * v), heal(0.5 * v, 3)] },
  { id: 'belly', ...retouch(BODY), lb: 'Thon bụng', en: 'Belly Slimming', region: 'belly', bi: true, ...geo, ops: (v, c) => {
      const r = 0.8 * c.M.fw, [cx, cy] = c.M.chin, y = cy + 1.9 * c.M.fh;
      return [warpOp(pushPair(c, [at(cx - 0.85 * r, y), at(cx + 0.85 * r, y)], r, 0.4 * v, -0.16 * r))];
    } },
  { id: 'hips', ...retouch(BODY), lb: 'Hông', en: 'Hips', region: 'hips', bi: true, ...geo, ops: (v, c) => {
      const r = 0.9 * c.M.fw, [cx, cy] = c.M.chin, y = cy + 2.7 * c.M.fh;
      return [warpOp(pushPair(c, [at(cx - 0.85 * r, y), at(cx + 0.85 * r, y)], r, 0.4 * v, 0.14 * r))];
    } },
  { id: 'arms', ...retouch(BODY), lb: 'Bắp tay', en: 'Arms', region: 'arms', bi: true, ...geo, ops: (v, c) => {
      const r = 0.4 * c.M.fw, [cx, cy] = c.M.chin, y = cy + 1.5 * c.M.fh;
      return [warpOp(pushPair(c, [at(cx - 1.05 * c.M.fw, y), at(cx + 1.05 * c.M.fw, y)], r, 0.4 * v, -0.24 * r))];
    } },
  { id: 'bodysmooth', ...retouch(BODY), lb: 'Mịn da cơ thể', en: 'Body Skin Smoothing', region: 'bodySkin', ops: (v, c) => [smooth(0.75 * v, Math.max(3, 0.006 * c.wh), 0.45)] },
  { id: 'bgdarken', pan: 'bgadj', grp: BG, lb: 'Làm tối nền', en: 'Background Darkening', region: 'background', bi: true, needAlpha: true, ops: (v) => [dodgeBurn(-0.25 * v)] },
  { id: 'bgconsist', pan: 'bgadj', grp: BG, lb: 'Đồng nhất nền', en: 'Background Consistency', region: 'background', needAlpha: true, ops: (v, c) => [evenLuma(0.7 * v, 0.12 * c.wh)] },
];

export const BASE_ROWS: FxRow[] = SPECS.map(toRow);
