// Rows the other retouching modules add to the effects table: the portrait
// additions, the rows driven by existing controls (no panel of their own),
// the background module and the pet module.
import { at, bloat, lm, push, pushPair, toRow, warpOp, type FxRow, type RowSpec } from './row';
import { BG, CLOTHES, clarity, darkenBright, debanding, deRed, dodgeBurn, evenLuma, flareSpots, flattenToDominant, heal, lightenDark, sat, smooth, texture, unifyColor } from './table-base';

const retouch = (grp: string) => ({ pan: 'retouch' as const, grp });
const geo = { needFc: true, warp: true };

const PORTRAIT: RowSpec[] = [
  { id: 'multiunify', ...retouch('Da'), lb: 'Đều màu da nhiều người AI', en: 'AI Unify Multi-person Complexion', region: 'bodySkin', ops: (v, c) => [unifyColor(0.95 * v, 0.06 * c.wh)] },
  { id: 'coarsewr', ...retouch('Da'), lb: 'Xoá nếp nhăn sâu', en: 'Remove Coarse Wrinkles', region: 'faceSkin', ops: (v, c) => [heal(0.9 * v, Math.max(5, 0.035 * c.wh)), evenLuma(0.4 * v, 0.05 * c.wh)] },
  { id: 'irisflare', ...retouch('Mắt'), lb: 'Tia sáng tròng mắt', en: 'Iris Flare', region: 'iris', needFc: true, ops: (v, c) => [{ kernel: 'flare', amount: 0.55 * v, spots: flareSpots(c) }] },
  { id: 'eyelidshape', ...retouch('Mắt'), lb: 'Mắt hai mí theo dáng', en: 'Double Eyelid', region: 'eyelidShaped', ops: (v) => [dodgeBurn(-0.5 * v)] },
  { id: 'lidtape', ...retouch('Mắt'), lb: 'Xoá vết dán kích mí', en: 'Remove Eyelid Tape', region: 'eyelidCrease', ops: (v, c) => [heal(0.95 * v, Math.max(2, 0.02 * c.wh)), evenLuma(0.5 * v, 0.03 * c.wh)] },
  { id: 'eyelash', ...retouch('Mắt'), lb: 'Lông mi', en: 'Eyelashes', region: 'lashLine', ops: (v) => [dodgeBurn(-0.55 * v), clarity(0.5 * v, 3)] },
  { id: 'teethdesat', ...retouch('Răng'), lb: 'Khử ố vàng răng', en: 'Teeth Desaturation', region: 'teeth', ops: (v) => [sat(-0.9 * v)] },
  { id: 'teethflaw', ...retouch('Răng'), lb: 'Xoá khuyết điểm răng', en: 'Teeth Flaws Removal', region: 'teeth', ops: (v, c) => [heal(0.95 * v, Math.max(2, 0.012 * c.wh)), evenLuma(0.6 * v, 0.02 * c.wh)] },
  {
    id: 'mlips', ...retouch('Miệng'), lb: 'Môi chữ M', en: 'M-shaped Lips', region: 'cupidBow', ...geo,
    ops: (v, c) => {
      const r = 0.12 * c.M.eyeW;
      return [warpOp([...push(c, lm(c, 37), r, 0.35 * v, 0, -0.55 * r), ...push(c, lm(c, 267), r, 0.35 * v, 0, -0.55 * r), ...push(c, lm(c, 0), 0.9 * r, 0.28 * v, 0, 0.35 * r)])];
    },
  },
  { id: 'facewidth', ...retouch('Khuôn mặt'), lb: 'Độ rộng mặt', en: 'Face Width', region: 'faceAll', bi: true, ...geo, ops: (v, c) => [warpOp(pushPair(c, [lm(c, 234), lm(c, 454)], 0.5 * c.M.fw, 0.3 * v, -0.09 * c.M.fw))] },
  {
    id: 'jawlen', ...retouch('Khuôn mặt'), lb: 'Độ dài hàm', en: 'Jaw Length', region: 'faceAll', bi: true, ...geo,
    ops: (v, c) => {
      const r = 0.38 * c.M.fw;
      return [warpOp([...push(c, lm(c, 172), r, 0.3 * v, 0, 0.06 * c.M.fh), ...push(c, lm(c, 397), r, 0.3 * v, 0, 0.06 * c.M.fh), ...push(c, c.M.chin, 0.8 * r, 0.3 * v, 0, 0.05 * c.M.fh)])];
    },
  },
];

// Driven only through existing controls (see WIRING in sliders.ts).
const WIRED: RowSpec[] = [
  { id: 'hairbald', lb: 'Lấp vùng hói', en: 'Fill Bald Spot', region: 'hairTop', ops: (v, c) => [darkenBright(v), heal(0.55 * v, Math.max(3, 0.01 * c.wh))] },
  { id: 'clothedge', pan: 'clothadj', grp: CLOTHES, lb: 'Làm mượt viền trang phục', en: 'Clothing Edge Smoothing', region: 'clothes', ops: (v, c) => [smooth(0.8 * v, Math.max(2, 0.004 * c.wh), 0.25)] },
  {
    id: 'facesize', lb: 'Kích thước mặt', en: 'Face Size', region: 'faceAll', ...geo,
    ops: (v, c) => {
      const { eyeL, eyeR, chin, fw } = c.M;
      return [warpOp(bloat(c, at((eyeL[0] + eyeR[0]) / 2, (eyeL[1] + chin[1]) / 2), 0.85 * fw, -0.13 * v))];
    },
  },
  { id: 'gumreduce', lb: 'Giảm hở lợi', en: 'Adjust Gummy Smile', region: 'lipsFull', ...geo, ops: (v, c) => {
      const r = 0.45 * c.M.eyeW;
      return [warpOp(push(c, at(c.M.mouth[0], c.M.mouth[1] - 0.5 * r), r, 0.3 * v, 0, 0.3 * r))];
    } },
  { id: 'handvein', lb: 'Xoá gân tay', en: 'Remove Hand Veins', region: 'bodySkin', ops: (v, c) => [deRed(0.5 * v), heal(0.8 * v, Math.max(3, 0.008 * c.wh))] },
  { id: 'bodyslim', lb: 'Chỉnh dáng toàn thân', en: 'Full Body Reshape', region: 'belly', ...geo, ops: (v, c) => {
      const r = 0.9 * c.M.fw, x = c.M.chin[0], y = c.box.y + c.box.h / 2;
      return [warpOp(pushPair(c, [at(x - 0.9 * r, y), at(x + 0.9 * r, y)], 1.4 * r, 0.35 * v, -0.15 * r))];
    } },
  { id: 'bodyheight', lb: 'Chiều cao', en: 'Height', region: 'belly', ...geo, ops: (v, c) => [warpOp(push(c, at(c.box.x + c.box.w / 2, c.box.y + 0.75 * c.box.h), 0.9 * c.wh, 0.25 * v, 0, 0.12 * c.box.h))] },
  { id: 'neckwidth', lb: 'Độ rộng cổ', en: 'Neck Width', region: 'neck', ...geo, ops: (v, c) => {
      const r = 0.3 * c.M.fw, [x, cy] = c.M.chin, y = cy + 0.42 * c.M.fh;
      return [warpOp(pushPair(c, [at(x - 0.8 * r, y), at(x + 0.8 * r, y)], r, 0.32 * v, -0.24 * r))];
    } },
  { id: 'shoulderlv', lb: 'Cân vai', en: 'Shoulder Level', region: 'chestUpper', ...geo, ops: (v, c) => {
      const { chin, fw, fh } = c.M;
      return [warpOp([-1, 1].flatMap((s) => push(c, at(chin[0] + s * 0.95 * fw, chin[1] + 0.8 * fh), 0.7 * fw, 0.3 * v, 0, -0.08 * fh)))];
    } },
  { id: 'legslim', lb: 'Chân', en: 'Legs', region: 'hips', ...geo, ops: (v, c) => {
      const r = 0.75 * c.M.fw, x = c.M.chin[0], y = c.box.y + 0.7 * c.box.h;
      return [warpOp(pushPair(c, [at(x - 0.75 * r, y), at(x + 0.75 * r, y)], r, 0.35 * v, -0.16 * r))];
    } },
  { id: 'deoil', lb: 'Giảm bóng dầu', en: 'Degreasing', region: 'tzone', ops: (v) => [darkenBright(v)] },
  { id: 'wrforehead', lb: 'Nếp nhăn trán', en: 'Forehead Wrinkles', region: 'forehead', ops: (v, c) => [heal(0.85 * v, Math.max(3, 0.02 * c.wh))] },
  { id: 'wreye', lb: 'Nếp nhăn mắt', en: 'Eye Wrinkles', region: 'crowsFeet', ops: (v, c) => [heal(0.85 * v, Math.max(2, 0.02 * c.wh))] },
  { id: 'eyebagfix', lb: 'Bọng mắt', en: 'Eye Bags', region: 'eyeBag', ops: (v, c) => [heal(0.8 * v, Math.max(3, 0.025 * c.wh)), dodgeBurn(0.16 * v)] },
  { id: 'wrnose', lb: 'Nếp nhăn mũi', en: 'Nasal Wrinkles', region: 'nasolabial', ops: (v, c) => [heal(0.85 * v, Math.max(3, 0.02 * c.wh))] },
  { id: 'wrneck', lb: 'Nếp nhăn cổ', en: 'Neck Wrinkles', region: 'neck', ops: (v, c) => [heal(0.85 * v, Math.max(3, 0.02 * c.wh))] },
  { id: 'armpitfix', lb: 'Chỉnh vùng nách', en: 'Armpit Touch-up', region: 'arms', ops: (v, c) => [smooth(0.7 * v, Math.max(3, 0.008 * c.wh), 0.4), lightenDark(0.6 * v)] },
  { id: 'wrlip', lb: 'Nếp nhăn quanh môi', en: 'Lip Wrinkles', region: 'perioral', ops: (v, c) => [heal(0.85 * v, Math.max(2, 0.015 * c.wh))] },
  { id: 'petfur', lb: 'Xoá lông lạc', en: 'Stray Fur Removal', region: 'all', noFace: true, ops: (v, c) => [heal(0.7 * v, Math.max(2, 0.006 * c.wh))] },
  { id: 'peteyebright', lb: 'Làm sáng mắt thú cưng', en: 'Pet Eye Lightening', region: 'all', noFace: true, gate: 'dark', ops: (v) => [dodgeBurn(0.5 * v), clarity(0.5 * v, 4)] },
  { id: 'peteyecolor', lb: 'Tăng màu mắt thú cưng', en: 'Pet Eye Color Enhancement', region: 'all', noFace: true, gate: 'mid', ops: (v) => [sat(0.6 * v)] },
];

const BACKGROUND: RowSpec[] = [
  { id: 'bgdistract', pan: 'bgadj', grp: BG, lb: 'Xoá chi tiết thừa', en: 'Distractions Removal', region: 'background', needAlpha: true, ops: (v, c) => [heal(v, Math.max(4, 0.02 * c.wh))] },
  { id: 'bgclean', pan: 'bgadj', grp: BG, lb: 'Làm sạch phông', en: 'Clean Backdrop', region: 'background', needAlpha: true, ops: (v) => [flattenToDominant(0.92 * v)] },
  { id: 'bgbalance', pan: 'bgadj', grp: BG, lb: 'Cân bằng nền', en: 'Background Balance', region: 'background', needAlpha: true, ops: (v, c) => [evenLuma(0.9 * v, 0.1 * c.wh)] },
  { id: 'bgbanding', pan: 'bgadj', grp: BG, lb: 'Khử sọc màu', en: 'Color Banding Removal', region: 'background', needAlpha: true, ops: (v) => [debanding(v)] },
  { id: 'bgenhance', pan: 'bgadj', grp: BG, lb: 'Tăng cường nền', en: 'Background Enhancement', region: 'background', needAlpha: true, bi: true, ops: (v) => [clarity(0.7 * v, 14), texture(0.5 * v)] },
  { id: 'bgspill', pan: 'bgadj', grp: BG, lb: 'Khử ám màu viền', en: 'Remove Background Spill', region: 'spillEdge', needAlpha: true, ops: (v) => [sat(-0.85 * v), smooth(0.35 * v, 2, 0.3)] },
];

const petLit = (id: string, region: string, lb: string): RowSpec => ({ id, pan: 'petadj', grp: 'Thú cưng', lb, en: 'Eye Lightening', region, noFace: true, ops: (v) => [dodgeBurn(0.5 * v), clarity(0.5 * v, 4)] });
const petCol = (id: string, region: string, lb: string): RowSpec => ({ id, pan: 'petadj', grp: 'Thú cưng', lb, en: 'Eye Color Enhancement', region, noFace: true, ops: (v) => [sat(0.6 * v)] });

const PET: RowSpec[] = [
  petLit('petlitL', 'petEyeL', 'Làm sáng mắt trái'),
  petLit('petlitR', 'petEyeR', 'Làm sáng mắt phải'),
  petLit('petlitAll', 'petEyeAll', 'Làm sáng hai mắt'),
  petCol('petcolL', 'petIrisL', 'Tăng màu mắt trái'),
  petCol('petcolR', 'petIrisR', 'Tăng màu mắt phải'),
  petCol('petcolAll', 'petIrisAll', 'Tăng màu hai mắt'),
];

export const MORE_ROWS: FxRow[] = [...PORTRAIT, ...WIRED, ...BACKGROUND, ...PET].map(toRow);
