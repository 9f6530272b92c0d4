// Help and application chrome of the desktop app: the About box, the licence
// agreement, the update banner, the "?" menu and the keyboard help.
import { registerOverlay } from '../../studio/keys';
import { aboutOpen, installAboutKeys } from './about';
import { agreementOpen, installAgreementKeys } from './agreement';
import { textViewerOpen } from './text-viewer';
import { closeKbHelp, kbHelpOpen } from './kb-help';
import { installHelpMenu } from './help-menu';
import { installUpdateBanner } from './update-banner';

export { ztKiemCapNhat, ztMoVeApp } from './about';
export { ztMoThoaThuan } from './agreement';
export { toggleKbHelp } from './kb-help';

/** Runs before the keyboard map is installed: these dialogs see Escape first. */
export function installHelp(): void {
  registerOverlay('about', aboutOpen);
  registerOverlay('agreement', agreementOpen);
  registerOverlay('textViewer', textViewerOpen);
  registerOverlay('kbHelp', kbHelpOpen);
  installAgreementKeys();
  installAboutKeys();
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && kbHelpOpen()) closeKbHelp();
  });
  installHelpMenu();
  installUpdateBanner();
}
