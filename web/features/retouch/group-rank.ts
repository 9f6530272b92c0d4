// Order of the groups of the portrait panel, ranked by their titles (either
// language): presets, skin, face, eyes, eyebrows, nose, mouth, teeth, hair,
// body, makeup, then the manual tools; anything else sits in the middle.

const RULES: readonly [RegExp, number][] = [
  [/preset|công thức|bộ mẫu/i, 5],
  [/deform|liquify|reshape|manual|thủ công|repair|biến dạng|sửa chữa/i, 110],
  [/make-?up|trang điểm/i, 100],
  [/eyebrow|brow|lông mày|chân mày/i, 40],
  [/teeth|tooth|răng/i, 70],
  [/\beyes?\b|mắt/i, 30],
  [/nose|mũi/i, 50],
  [/mouth|lips?\b|miệng|môi/i, 60],
  [/hair|tóc/i, 80],
  [/body|cơ thể|dáng|thân hình/i, 90],
  [/^da(\s|$)|\bskin\b|blemish|mụn|khuyết điểm|smooth|mịn|studio|phông nền/i, 10],
  [/face|khuôn mặt|gương mặt|mặt/i, 20],
];

export const OTHER_RANK = 55;

export function groupRank(title: string): number {
  const t = title.trim();
  for (const [re, rank] of RULES) if (re.test(t)) return rank;
  return OTHER_RANK;
}

/** Stable sort by rank: groups of equal rank keep their relative order. */
export function orderByRank<T>(items: readonly T[], titleOf: (x: T) => string): T[] {
  return items
    .map((x, i) => ({ x, i, r: groupRank(titleOf(x)) }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map((e) => e.x);
}

function titleOf(g: Element): string {
  const t = g.querySelector('.pt-grp-title, summary, h3, h4');
  return (t ? t.textContent : g.getAttribute('data-title')) || '';
}

/** Re-orders the `.pt-grp` groups of the portrait panel in place. */
export function orderRetouchGroups(): void {
  const panel = document.getElementById('sub-retouch');
  if (!panel) return;
  const groups = Array.from(panel.querySelectorAll<HTMLElement>('.pt-grp')).filter((g) => g.parentElement && !g.parentElement.closest('.pt-grp'));
  const byParent = new Map<Element, HTMLElement[]>();
  for (const g of groups) byParent.set(g.parentElement!, [...(byParent.get(g.parentElement!) || []), g]);
  for (const [parent, list] of byParent) {
    const ordered = orderByRank(list, titleOf);
    if (ordered.every((g, i) => g === list[i])) continue;
    const anchor = list[list.length - 1]!.nextSibling;
    for (const g of ordered) parent.insertBefore(g, anchor);
  }
}
