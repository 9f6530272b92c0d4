// The edit rail: which editing panel is shown, with the aliases of older tool keys.
import { P } from '../page';
import { S } from '../state';
import { toast } from '../ui/toast';
import { ZT } from '../ui/zt';
import { finishLive } from '../history/live';
import { tr } from '../lang';
import { orderRetouchGroups } from './group-rank';

export const TOOLS: readonly { key: string; en: string; vi: string; letter: string }[] = [
  { key: 'ai', en: 'AI Color Adjustments', vi: 'Chỉnh màu AI', letter: 'A' },
  { key: 'color', en: 'Color Adjustments', vi: 'Chỉnh màu', letter: 'E' },
  { key: 'masking', en: 'Masking', vi: 'Mặt nạ', letter: 'M' },
  { key: 'retouch', en: 'Portrait Retouching', vi: 'Chỉnh sửa chân dung', letter: 'R' },
  { key: 'bgadj', en: 'Background Adjustments', vi: 'Chỉnh nền', letter: 'B' },
  { key: 'clothadj', en: 'Clothes & Accessories Adjustments', vi: 'Chỉnh trang phục & phụ kiện', letter: 'D' },
  { key: 'petadj', en: 'Pet Retouching', vi: 'Chỉnh thú cưng', letter: 'P' },
  { key: 'croprot', en: 'Crop & Rotate', vi: 'Cắt & xoay', letter: 'C' },
  { key: 'tether2', en: 'Connect to Camera', vi: 'Kết nối máy ảnh', letter: 'K' },
  { key: 'autoie', en: 'Auto Import & Export', vi: 'Tự động nhập & xuất', letter: 'F' },
];

export const TOOL_ALIASES: Readonly<Record<string, string>> = {
  portrait: 'retouch', evliquify: 'retouch', evmakeup: 'retouch', evphoto: 'retouch', settings: 'retouch',
  light: 'color', effects: 'color', local: 'masking', crop: 'croprot', clothing: 'clothadj',
  background: 'bgadj', pet: 'petadj', tether: 'tether2', autofolder: 'autoie',
};

export function resolveTool(t: string): string | null {
  const key = TOOL_ALIASES[t] ?? t;
  return TOOLS.some((x) => x.key === key) ? key : null;
}

export function setTool(t: string): void {
  const key = resolveTool(String(t));
  if (!key) return;
  if (key !== S.curTool) {
    if (S.curTool === 'retouch' && typeof ZT.finishPortraitLive === 'function') ZT.finishPortraitLive();
    finishLive();
  }
  S.curTool = key;
  document.body.dataset.tool = key;
  for (const x of TOOLS) {
    const panel = document.getElementById('sub-' + x.key);
    if (panel) panel.hidden = x.key !== key;
    document.querySelector(`#editRail [data-tool="${x.key}"]`)?.classList.toggle('on', x.key === key);
  }
  const title = document.getElementById('panelTitle');
  const tool = TOOLS.find((x) => x.key === key)!;
  if (title) title.textContent = tr(tool.en, tool.vi);
  const crop = document.getElementById('cropOverlay');
  if (crop) crop.hidden = key !== 'croprot';
  if (key === 'retouch') {
    orderRetouchGroups();
    if (typeof ZT.showAiProOverlay === 'function') ZT.showAiProOverlay();
  }
}

/** The panel's Apply action. */
export function applyEdit(): void {
  const tool = S.curTool;
  if (tool === 'croprot') {
    toast('Dùng nút Xoay / Cắt ở trên', 'ok');
    return;
  }
  if (tool === 'retouch') {
    if (typeof ZT.commitFilterPreview === 'function' && ZT.commitFilterPreview()) {
      toast('Đã áp bộ lọc vào ảnh', 'ok');
      return;
    }
    if (typeof P.runSkinRetouch === 'function') P.runSkinRetouch();
    return;
  }
  const own = ZT.toolApply && ZT.toolApply[tool];
  if (typeof own === 'function') own();
}
