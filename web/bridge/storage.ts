// Local storage that never throws: a blocked or full storage reads as
// absent and silently skips writes.
export function lsGet(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function lsSet(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    /* storage unavailable: keep going with in-memory state */
  }
}
