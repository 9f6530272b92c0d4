// Keyed texts. `t(key, vars)` gives the text in the base language the user
// chose (`pervia_lang`): the English of the key when en.ts has one and the base
// language is English, else the Vietnamese. Keys and the values a text needs
// are checked by the compiler.
import { lsGet } from '../bridge/storage';
import { en } from './en';
import { vi } from './vi';

export type MsgKey = keyof typeof vi;
/** Keys with an English form: labels chosen by the base language. */
export type PairKey = keyof typeof en;

/** The `{name}` slots of a text. */
type Slots<S> = S extends `${string}{${infer P}}${infer R}` ? P | Slots<R> : never;
type SlotsOf<K extends MsgKey> = Slots<(typeof vi)[K]>;
/** Keys whose text takes no values. */
export type PlainKey = { [K in MsgKey]: [SlotsOf<K>] extends [never] ? K : never }[MsgKey];
type Vars<K extends MsgKey> = [SlotsOf<K>] extends [never] ? [] : [vars: Record<SlotsOf<K>, string | number>];

export type BaseLang = 'vi' | 'en';

/** Anything but a stored "vi" reads as English, as the desktop layers do. */
export function baseLang(): BaseLang {
  return lsGet('pervia_lang') === 'vi' ? 'vi' : 'en';
}

/** Fills `{name}` slots in one pass: a value that itself holds braces is left as it is. */
export function fill(text: string, vars?: Readonly<Record<string, string | number>>): string {
  if (!vars) return text;
  return text.replace(/\{(\w+)\}/g, (slot, name: string) => (Object.prototype.hasOwnProperty.call(vars, name) ? String(vars[name]) : slot));
}

function textOf(key: MsgKey, lang: BaseLang): string {
  if (lang === 'en' && Object.prototype.hasOwnProperty.call(en, key)) return en[key as PairKey];
  return vi[key];
}

export function t<K extends MsgKey>(key: K, ...vars: Vars<K>): string {
  return fill(textOf(key, baseLang()), vars[0]);
}

/** The English of a pair whatever the base language: tooltips the translation layers find by their English text. */
export function tEn(key: PairKey): string {
  return en[key];
}

function isMsgKey(k: string): k is MsgKey {
  return Object.prototype.hasOwnProperty.call(vi, k);
}

/** The text of a key named in the page's markup (`data-i18n`), slots left as they are; null for a key that does not exist. */
export function markupText(key: string): string | null {
  return isMsgKey(key) ? textOf(key, baseLang()) : null;
}
