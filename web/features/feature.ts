// The shape every rail tool and dock panel of the editor takes. The frame
// builds the rail buttons, the `sub-<key>` sections and the dock from a list
// of these; a feature never reaches into another feature's elements.
import type { Dirty } from '../studio/invalidate';
import type { HookMap, HookName } from '../studio/hooks';
import type { PageApi } from '../studio/page';
import type { PairKey, PlainKey } from '../i18n';

export interface FeatureContext {
  /** The feature's own element: its `sub-<key>` section or its dock panel's body. */
  readonly root: HTMLElement;
  on<K extends HookName>(name: K, fn: (...args: HookMap[K]) => void): () => void;
  invalidate(parts: Dirty): void;
  /** The page's public functions (as layers and the host see them). */
  readonly page: PageApi;
}

interface FeatureBase {
  /** Stable key: element ids, stored sizes and aliases derive from it. */
  readonly key: string;
  /** Its name (web/i18n): shown in the base language, in English in tooltips. */
  readonly label: PairKey & PlainKey;
  /** Id of the icon symbol in the page's sprite. */
  readonly icon: string;
  /** The panel's content, built once at start. */
  build(): Node[];
  /** Wires the built content: event listeners, hook subscriptions. Runs once. */
  install?(ctx: FeatureContext): void;
}

/** An editing panel chosen from the edit rail. */
export interface RailTool extends FeatureBase {
  readonly place: 'rail';
  /** Keyboard letter shown in the rail button's tip. */
  readonly letter: string;
  /** Tools of the second group sit below a separator. */
  readonly group?: 'connect';
  /** The panel's Apply button. */
  apply?(): void;
}

/** A panel of the floating dock over the viewer. */
export interface DockPanel extends FeatureBase {
  readonly place: 'dock';
  /** Default size in px; the user's size is remembered. */
  readonly size: { readonly w: number; readonly h: number };
  /** Extra buttons for the panel's header, left of its close button. */
  head?(): Node[];
  /** The panel was opened. */
  opened?(): void;
}

export type Feature = RailTool | DockPanel;
