// Left and Right move through the library, Backspace deletes the open photo
// after asking. These keys belong to whatever has the focus first: a slider
// keeps its arrows, a text field its Backspace, an open dialog all three.
import { S, cur } from '../state';
import { delImage, nav } from '../library/library';
import { uiConfirm } from '../ui/dialogs';
import { t } from '../../i18n';
import { overlayOpen } from './overlays';
import { isTextField, takesArrows, withCommand } from './focus';

const STEP: Readonly<Record<string, -1 | 1>> = { ArrowLeft: -1, ArrowRight: 1 };

/** Asks about the open photo and deletes that photo, wherever it sits by the time the answer comes. */
async function askAndDelete(): Promise<void> {
  const im = cur();
  if (!im) return;
  const question = im.name ? t('keys.deletePhotoNamed', { name: im.name }) : t('keys.deletePhoto');
  if (!(await uiConfirm(question))) return;
  const at = S.lib.indexOf(im);
  if (at >= 0) delImage(at);
}

function onKey(e: KeyboardEvent): void {
  const step = STEP[e.key];
  if (step === undefined && e.key !== 'Backspace') return;
  if (e.defaultPrevented || withCommand(e) || e.repeat) return;
  if (step !== undefined ? takesArrows(e.target) : isTextField(e.target)) return;
  if (!S.lib.length || S.active < 0 || overlayOpen()) return;
  e.preventDefault();
  if (step !== undefined) nav(step);
  else void askAndDelete();
}

export function installPhotoKeys(): void {
  document.addEventListener('keydown', onKey);
}
