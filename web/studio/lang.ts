// The studio's base language for its own chrome labels ("vi" or "en").
import { lsGet } from '../bridge/storage';

export function isVi(): boolean {
  return lsGet('pervia_lang') === 'vi';
}

export function tr(en: string, vi: string): string {
  return isVi() ? vi : en;
}
