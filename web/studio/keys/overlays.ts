// Overlays that take the keyboard while they are open: the photo keys and the
// studio keyboard layer stand aside for them. Each dialog registers itself
// once with a function that says whether it is showing.
export type OverlayName = 'settings' | 'account' | 'about' | 'agreement' | 'textViewer' | 'kbHelp' | 'compareView';

const registry = new Map<OverlayName, () => boolean>();

export function registerOverlay(name: OverlayName, isOpen: () => boolean): void {
  registry.set(name, isOpen);
}

function showing(isOpen: () => boolean): boolean {
  try {
    return isOpen();
  } catch {
    return false;
  }
}

/** Whether the named overlay (or, without a name, any overlay or page dialog) is open. */
export function overlayOpen(name?: OverlayName): boolean {
  if (name) {
    const f = registry.get(name);
    return !!f && showing(f);
  }
  for (const f of registry.values()) if (showing(f)) return true;
  // The page's own confirm and prompt dialogs.
  return !!document.querySelector('.ui-modal-back');
}
