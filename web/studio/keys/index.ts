// The page's keyboard map. Order matters: the studio layer listens first (in
// the capture phase) and stops the keys it handles; the core and photo keys
// come after every dialog's own handler.
import { installStudioLayer } from './studio-layer';
import { installCoreKeys } from './core-keys';
import { installPhotoKeys } from './photo-keys';

export { registerOverlay, overlayOpen } from './overlays';

export function installKeys(): void {
  installStudioLayer();
  installCoreKeys();
  installPhotoKeys();
}
