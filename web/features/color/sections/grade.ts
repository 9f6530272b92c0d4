// Color Grading: shadow, midtone, highlight and global wheels (`cgState`)
// with Blend and Balance. A wheel's disc sets hue and strength; its left rim
// arc sets the zone's lightness, its right rim arc the strength.
import type { GradeParams } from '../../../engine/params';
import { stores } from '../../../studio/settings/stores';
import { toast } from '../../../studio/ui/toast';
import { h } from '../../../studio/ui/dom';
import { setWithEvents } from '../../../studio/settings/controls';
import { t } from '../../../i18n';
import { CRF, liveTrigger, planned } from '../live';
import { num, section, setSlider, slider, tabs, type Section } from '../widgets';

type Zone = 'sh' | 'mid' | 'hi' | 'gl';
type View = 'all' | Zone;
const WHEEL_DEBOUNCE_MS = 60;
let view: View = 'all';
let timer = 0;
const wheels = new Map<Zone, HTMLCanvasElement>();
const captions = new Map<Zone, HTMLElement>();
let dragging: Zone | null = null;

const gl = (): { h: number; s: number; l: number } => (stores.grade.gl ??= { h: 0, s: 0, l: 0 });
const zone = (z: Zone): { h: number; s: number } => (z === 'gl' ? gl() : stores.grade[z]);
const lightness = (z: Zone): number => (z === 'gl' ? gl().l : num('cgl-' + z));
const ZONE_NAME: Record<Zone, 'color.grade.sh' | 'color.grade.mid' | 'color.grade.hi' | 'color.grade.gl'> = {
  sh: 'color.grade.sh', mid: 'color.grade.mid', hi: 'color.grade.hi', gl: 'color.grade.gl',
};

/** `_crGrade`. */
export const crGrade = planned(() => {
  const z = (k: 'sh' | 'mid' | 'hi') => ({ h: stores.grade[k].h, s: stores.grade[k].s, l: num('cgl-' + k) });
  const p: GradeParams = { blend: num('gd-blend'), balance: num('gd-balance'), sh: z('sh'), mid: z('mid'), hi: z('hi'), gl: { ...gl() } };
  return { op: 'grade', params: p };
});
CRF.grade = crGrade;

function blank(): boolean {
  return (['sh', 'mid', 'hi'] as const).every((k) => !stores.grade[k].s && !num('cgl-' + k)) && !gl().s && !gl().l;
}

function request(): void {
  window.clearTimeout(timer);
  timer = window.setTimeout(() => liveTrigger('grade', CRF.grade), WHEEL_DEBOUNCE_MS);
}

export function drawWheel(z: Zone): void {
  const c = wheels.get(z);
  if (!c) return;
  const ctx = c.getContext('2d')!;
  const size = c.width;
  const cx = size / 2;
  const r = 0.76 * cx;
  ctx.clearRect(0, 0, size, size);
  // Hue grows counter-clockwise from red at 3 o'clock (canvas angles run clockwise).
  const hue = ctx.createConicGradient(0, cx, cx);
  for (let i = 0; i <= 12; i++) hue.addColorStop(i / 12, `hsl(${(360 - i * 30) % 360},100%,50%)`);
  ctx.fillStyle = hue;
  ctx.beginPath();
  ctx.arc(cx, cx, r, 0, Math.PI * 2);
  ctx.fill();
  const grey = ctx.createRadialGradient(cx, cx, 0, cx, cx, r);
  grey.addColorStop(0, 'rgba(128,128,128,1)');
  grey.addColorStop(1, 'rgba(128,128,128,0)');
  ctx.fillStyle = grey;
  ctx.fill();
  const rim = (from: number, to: number, colour: string): void => {
    ctx.strokeStyle = colour;
    ctx.lineWidth = Math.max(3, size * 0.04);
    ctx.beginPath();
    ctx.arc(cx, cx, cx * 0.9, -to * (Math.PI / 180), -from * (Math.PI / 180));
    ctx.stroke();
  };
  rim(130, 230, 'rgba(255,255,255,0.25)');
  rim(-50, 50, 'rgba(255,255,255,0.25)');
  const zs = zone(z);
  const L = lightness(z);
  const la = 180 - (L / 100) * 50;
  const sa = zs.s * 100 - 50;
  const knob = (deg: number, rad: number, fill: string): void => {
    const a = (deg * Math.PI) / 180;
    ctx.fillStyle = fill;
    ctx.strokeStyle = '#fff';
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.arc(cx + Math.cos(a) * rad, cx - Math.sin(a) * rad, Math.max(4, size * 0.045), 0, Math.PI * 2);
    ctx.fill();
    ctx.stroke();
  };
  knob(la, cx * 0.9, '#ddd');
  knob(sa, cx * 0.9, '#ddd');
  knob(zs.h, zs.s * r, zs.s > 0.02 ? `hsl(${zs.h},100%,50%)` : '#999');
  const cap = captions.get(z);
  if (cap) cap.textContent = dragging === z ? `H:${Math.round(zs.h)} S:${Math.round(zs.s * 100)} L:${Math.round(L)}` : t(ZONE_NAME[z]);
}

function setLightness(z: Zone, v: number): void {
  const L = Math.round(Math.max(-100, Math.min(100, v)));
  if (z === 'gl') gl().l = L;
  else {
    const el = document.getElementById('cgl-' + z) as HTMLInputElement | null;
    if (el && el.value !== String(L)) {
      el.value = String(L);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }
}

function wireWheel(z: Zone, c: HTMLCanvasElement): void {
  let target: 'disc' | 'l' | 's' = 'disc';
  const apply = (e: PointerEvent): void => {
    const r = c.getBoundingClientRect();
    const half = r.width / 2;
    const dx = e.clientX - r.left - half;
    const dy = half - (e.clientY - r.top);
    let a = (Math.atan2(dy, dx) * 180) / Math.PI;
    const zs = zone(z);
    if (blank() && !num('gd-blend')) setSlider('gd-blend', 50);
    if (target === 'disc') {
      zs.s = Math.min(1, Math.hypot(dx, dy) / (0.76 * half));
      zs.h = (a + 360) % 360;
    } else if (target === 'l') {
      if (a < 0) a += 360;
      setLightness(z, ((180 - a) / 50) * 100);
    } else zs.s = Math.max(0, Math.min(1, (a + 50) / 100));
    drawWheel(z);
    request();
  };
  c.addEventListener('pointerdown', (e) => {
    const r = c.getBoundingClientRect();
    const half = r.width / 2;
    const dx = e.clientX - r.left - half;
    const dy = e.clientY - r.top - half;
    target = Math.hypot(dx, dy) <= 0.76 * half ? 'disc' : dx < 0 ? 'l' : 's';
    dragging = z;
    c.setPointerCapture(e.pointerId);
    apply(e);
  });
  c.addEventListener('pointermove', (e) => dragging === z && apply(e));
  c.addEventListener('pointerup', () => {
    dragging = null;
    drawWheel(z);
    request();
  });
}

function wheel(z: Zone, size: number): HTMLElement {
  const c = h('canvas', { class: 'cg-wheel', width: size, height: size, 'data-zone': z, style: `width:${size}px;height:${size}px` });
  wheels.set(z, c);
  wireWheel(z, c);
  const cap = h('div', { class: 'cg-cap' });
  captions.set(z, cap);
  return h('div', { class: 'cg-cell' }, c, cap);
}

function globalBoxes(): HTMLElement {
  const box = (label: string, key: 'l' | 'h' | 's', min: number, max: number): HTMLElement => {
    const input = h('input', { type: 'number', class: 'cg-num', min, max, 'data-k': key });
    const commit = (): void => {
      const v = Number(input.value);
      if (!Number.isFinite(v)) return;
      const g = gl();
      if (key === 'h') g.h = ((v % 360) + 360) % 360;
      else if (key === 's') g.s = Math.max(0, Math.min(100, v)) / 100;
      else g.l = Math.max(-100, Math.min(100, v));
      drawWheel('gl');
      showBoxes();
      request();
    };
    input.addEventListener('change', commit);
    input.addEventListener('blur', commit);
    input.addEventListener('keydown', (e) => e.key === 'Enter' && commit());
    return h('label', { class: 'cg-box' }, label, input);
  };
  return h('div', { class: 'cg-boxes', id: 'cgBoxes' }, box(t('color.grade.lum'), 'l', -100, 100), box('Hue', 'h', 0, 360), box(t('color.grade.sat'), 's', 0, 100));
}

function showBoxes(): void {
  const g = gl();
  boxesEl?.querySelectorAll<HTMLInputElement>('input').forEach((i) => {
    i.value = String(Math.round(i.dataset.k === 'h' ? g.h : i.dataset.k === 's' ? g.s * 100 : g.l));
  });
}

let boxesEl: HTMLElement | null = null;
const blendRows: HTMLElement[] = [];

function showView(): void {
  const all = view === 'all';
  for (const [z, c] of wheels) {
    const cell = c.parentElement!;
    cell.hidden = all ? z === 'gl' : z !== view;
  }
  if (boxesEl) boxesEl.hidden = view !== 'gl';
  for (const r of blendRows) r.hidden = view === 'gl';
}

/** The stores were replaced: redraw every wheel and the boxes. */
export function gradeRestored(): void {
  for (const z of wheels.keys()) drawWheel(z);
  showBoxes();
}

export function resetColorGrade(): void {
  for (const k of ['sh', 'mid', 'hi'] as const) {
    stores.grade[k] = { h: 0, s: 0 };
    const el = document.getElementById('cgl-' + k) as HTMLInputElement | null;
    if (el) setWithEvents(el, '0');
  }
  stores.grade.gl = { h: 0, s: 0, l: 0 };
  setSlider('gd-balance', 0);
  setSlider('gd-blend', 50);
  gradeRestored();
  liveTrigger('grade', CRF.grade);
  toast(t('color.grade.reset'), 'ok');
}

export function buildGrade(peek: (on: boolean) => void): Section {
  const s = section('grade', 'Color Grading', { reset: resetColorGrade, peek });
  const modes = tabs('cm-tabs5', [['all', t('color.grade.all')], ['sh', t('color.grade.sh')], ['mid', t('color.grade.mid')], ['hi', t('color.grade.hi')], ['gl', t('color.grade.gl')]], view, (v) => {
    view = v as View;
    showView();
  });
  const top = h('div', { class: 'cg-row' }, wheel('mid', 118));
  const pair = h('div', { class: 'cg-row' }, wheel('sh', 104), wheel('hi', 104));
  const glob = h('div', { class: 'cg-row' }, wheel('gl', 175));
  const blend = slider({ id: 'gd-blend', label: 'Blend', min: 0, max: 100 });
  const balance = slider({ id: 'gd-balance', label: 'Balance' });
  blendRows.push(blend, balance);
  boxesEl = globalBoxes();
  s.body.append(
    modes, top, pair, glob, boxesEl,
    slider({ id: 'cgl-mid', label: t('color.grade.lumOf', { zone: t('color.grade.mid') }) }),
    slider({ id: 'cgl-sh', label: t('color.grade.lumOf', { zone: t('color.grade.sh') }) }),
    slider({ id: 'cgl-hi', label: t('color.grade.lumOf', { zone: t('color.grade.hi') }) }),
    blend, balance,
  );
  showView();
  // Wheels are drawn once the canvases are in the document.
  requestAnimationFrame(gradeRestored);
  return s;
}
