// English texts of the keys that have one: the chrome labels the studio shows
// in the base language the user chose. A key missing here shows its
// Vietnamese text in both languages.
import type { vi } from './vi';

export const en = {
  'menu.importImage': 'Import Image',
  'menu.importFolder': 'Import Folder',
  'menu.resetAll': 'Reset All Effects',
  'menu.resetPortrait': 'Reset All Portrait Effects',
  'menu.resetColor': 'Reset All Color Effects',

  'tool.ai': 'AI Color Adjustments',
  'tool.color': 'Color Adjustments',
  'tool.masking': 'Masking',
  'tool.retouch': 'Portrait Retouching',
  'tool.bgadj': 'Background Adjustments',
  'tool.clothadj': 'Clothes & Accessories Adjustments',
  'tool.petadj': 'Pet Retouching',
  'tool.croprot': 'Crop & Rotate',
  'tool.tether2': 'Connect to Camera',
  'tool.autoie': 'Auto Import & Export',
  'dock.presets': 'Presets',
  'dock.masks': 'Masks',
  'dock.history': 'History',
} as const satisfies Partial<Record<keyof typeof vi, string>>;
