// The New Preset dialog: name, group (with its own Create New Group dialog),
// type, and the Filter of panel groups whose values the preset captures.
import { t } from '../../i18n';
import { h } from '../../studio/ui/dom';
import { toast } from '../../studio/ui/toast';
import { PANEL_GROUPS, capture, subItems, type PanelGroup } from './capture';
import { GROUP_MAX, NAME_MAX, PTYPES, getGroups, getPresets, lightOf, saveGroups, savePresets, untitledName, type FullPreset, type PresetType } from './store';

const NEW_GROUP = '\u0000new';

export const PTYPE_LABEL = { combo: 'presets.ptype.combo', portrait: 'presets.ptype.portrait', color: 'presets.ptype.color', aicolor: 'presets.ptype.aicolor' } as const;

function modal(cls: string, ...kids: Node[]): HTMLElement {
  // The page's dialog backdrop: the keyboard layers stand aside while it shows.
  const back = h('div', { class: 'ui-modal-back ' + cls, role: 'dialog', 'aria-modal': 'true' }, ...kids);
  document.body.append(back);
  document.body.classList.add('dialog-open');
  return back;
}

function unmodal(back: HTMLElement): void {
  back.remove();
  if (!document.querySelector('.ui-modal-back')) document.body.classList.remove('dialog-open');
}

function counted(input: HTMLInputElement, max: number): HTMLElement {
  const c = h('span', { class: 'np-count' });
  const draw = (): void => void (c.textContent = `${input.value.length}/${max}`);
  input.addEventListener('input', draw);
  draw();
  return c;
}

/** The Create New Group dialog; resolves to the new group's name, or null. */
function createGroup(): Promise<string | null> {
  return new Promise((resolve) => {
    const input = h('input', { class: 'ui-modal-input', id: 'np-gname', maxlength: GROUP_MAX, placeholder: t('np.groupNamePh') });
    let back: HTMLElement;
    const done = (v: string | null): void => {
      document.removeEventListener('keydown', key, true);
      unmodal(back);
      resolve(v);
    };
    const ok = (): void => {
      const name = input.value.trim();
      if (!name) return toast(t('np.groupEmpty'), 'err');
      const groups = getGroups();
      if (groups.includes(name)) return toast(t('np.groupExists'), 'err');
      if (!saveGroups([...groups, name])) return toast(t('presets.saveFailed'), 'err');
      toast(t('np.groupCreated', { name }), 'ok');
      done(name);
    };
    const key = (e: KeyboardEvent): void => {
      if (e.key === 'Escape') done(null);
      else if (e.key === 'Enter') ok();
      else return;
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    back = modal(
      'np-subdlg',
      h(
        'div',
        { class: 'ui-modal np-group-dlg' },
        h('p', { class: 'ui-modal-msg' }, t('np.newGroup')),
        h('div', { class: 'np-field' }, input, counted(input, GROUP_MAX)),
        h('div', { class: 'ui-modal-btns' }, h('button', { class: 'btn', onclick: () => done(null) }, t('np.cancel')), h('button', { class: 'btn primary', id: 'np-gok', onclick: ok }, t('np.ok'))),
      ),
    );
    document.addEventListener('keydown', key, true);
    window.setTimeout(() => input.focus(), 0);
  });
}

function groupRow(g: PanelGroup, state: { nhom: Set<string>; con: Record<string, string[]> }): HTMLElement {
  const box = h('input', { type: 'checkbox', 'data-code': g.code, checked: state.nhom.has(g.code) });
  box.addEventListener('change', () => (box.checked ? state.nhom.add(g.code) : state.nhom.delete(g.code)));
  const subs = h('div', { class: 'np-subs', hidden: true });
  const row = h(
    'div',
    { class: 'np-grp', 'data-code': g.code },
    h('label', { class: 'np-grp-row' }, box, h('span', {}, t(g.label)), g.info ? h('span', { class: 'np-info', title: t('np.info') }, 'i') : null),
  );
  if (g.subs) {
    const toggle = h('button', { class: 'np-more', type: 'button', title: '▶' }, '▶');
    toggle.addEventListener('click', () => {
      subs.hidden = !subs.hidden;
      toggle.classList.toggle('open', !subs.hidden);
      if (subs.hidden) return;
      subs.replaceChildren();
      const items = subItems(g);
      if (!items.length) subs.append(h('p', { class: 'np-empty' }, t('np.notOpened')));
      for (const it of items) {
        const cb = h('input', { type: 'checkbox', checked: !(state.con[g.code] ?? []).includes(it.title) });
        cb.addEventListener('change', () => {
          const off = new Set(state.con[g.code] ?? []);
          if (cb.checked) off.delete(it.title);
          else off.add(it.title);
          state.con[g.code] = [...off];
        });
        subs.append(h('label', { class: 'np-sub' }, cb, h('span', {}, it.title)));
      }
    });
    row.firstElementChild!.append(toggle);
  }
  row.append(subs);
  return row;
}

let open: HTMLElement | null = null;

/** Opens the dialog; `saved` runs after a preset was written. */
export function openNewPreset(saved: () => void): void {
  if (open) return;
  const list = getPresets();
  const name = h('input', { class: 'ui-modal-input', id: 'np-name', maxlength: NAME_MAX, value: untitledName(list.map((p) => p.name)) });
  const group = h('select', { id: 'np-group' });
  let groupNow = '';
  const fillGroups = (sel: string): void => {
    group.replaceChildren(
      h('option', { value: '', disabled: true, selected: !sel }, t('np.groupPh')),
      ...getGroups().map((g) => h('option', { value: g, selected: g === sel }, g)),
      h('option', { value: NEW_GROUP }, t('np.newGroup')),
    );
    groupNow = sel;
  };
  fillGroups('');
  group.addEventListener('change', () => {
    if (group.value !== NEW_GROUP) {
      groupNow = group.value;
      return;
    }
    void createGroup().then((g) => fillGroups(g ?? groupNow));
  });
  const type = h('select', { id: 'np-type' }, ...PTYPES.map((p) => h('option', { value: p, selected: p === 'portrait' }, t(PTYPE_LABEL[p]))));
  const state = { nhom: new Set(['portrait']), con: {} as Record<string, string[]> };
  const groups = h('div', { class: 'np-groups' }, ...PANEL_GROUPS.map((g) => groupRow(g, state)));
  const filter = h('button', { class: 'np-filter', type: 'button' }, t('np.filter'));
  filter.addEventListener('click', () => (groups.hidden = !groups.hidden));

  const close = (): void => {
    document.removeEventListener('keydown', key, true);
    if (open) unmodal(open);
    open = null;
  };
  const save = (): void => {
    const nm = name.value.trim();
    if (!nm) return toast(t('np.nameEmpty'), 'err');
    const now = getPresets();
    if (now.some((p) => p.name === nm)) return toast(t('np.nameExists'), 'err');
    const nhom = PANEL_GROUPS.map((g) => g.code).filter((c) => state.nhom.has(c));
    if (!nhom.length) return toast(t('np.noGroup'), 'err');
    const con = Object.fromEntries(nhom.filter((c) => state.con[c]?.length).map((c) => [c, state.con[c]!]));
    const { look, withContent } = capture(nhom, con);
    if (!withContent.length) return toast(t('np.nothing'), 'err');
    const rec: FullPreset = { name: nm, group: groupNow, ptype: type.value as PresetType, nhom, con, look, vals: lightOf(look.layer), ts: new Date().toISOString() };
    if (!savePresets([...now, rec])) return toast(t('presets.saveFailed'), 'err');
    saved();
    close();
    const labels = PANEL_GROUPS.filter((g) => withContent.includes(g.code)).map((g) => t(g.label));
    toast(t('np.saved', { name: nm, groups: labels.join(' · ') }), 'ok');
  };
  const key = (e: KeyboardEvent): void => {
    if (e.key !== 'Escape' || document.querySelector('.np-subdlg')) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    close();
  };
  const dlg = h(
    'div',
    { class: 'ui-modal np', id: 'newPreset' },
    h('div', { class: 'np-head' }, h('b', {}, t('np.title')), h('button', { class: 'x', type: 'button', onclick: close }, '×')),
    h(
      'div',
      { class: 'np-cols' },
      h(
        'div',
        { class: 'np-left' },
        h('label', { class: 'np-lab', for: 'np-name' }, t('np.name')),
        h('div', { class: 'np-field' }, name, counted(name, NAME_MAX)),
        h('label', { class: 'np-lab', for: 'np-group' }, t('np.group')),
        group,
        h('label', { class: 'np-lab', for: 'np-type' }, t('np.types')),
        type,
      ),
      h('div', { class: 'np-right' }, filter, groups),
    ),
    h('div', { class: 'ui-modal-btns' }, h('button', { class: 'btn', type: 'button', onclick: close }, t('np.cancel')), h('button', { class: 'btn primary', id: 'np-save', type: 'button', onclick: save }, t('np.save'))),
  );
  open = modal('np-back', dlg);
  open.addEventListener('mousedown', (e) => {
    if (e.target === open) close();
  });
  document.addEventListener('keydown', key, true);
  window.setTimeout(() => {
    name.focus();
    name.select();
  }, 0);
}
