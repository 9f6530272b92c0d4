// Every editing feature, in rail order and then the dock's order. Adding a
// panel is adding its module here.
import type { Feature } from './feature';
import { aiTool } from './ai';
import { colorTool } from './color';
import { maskingTool } from './masking';
import { retouchTool } from './retouch';
import { bgadjTool } from './bgadj';
import { clothadjTool } from './clothadj';
import { petadjTool } from './petadj';
import { croprotTool } from './croprot';
import { tether2Tool } from './tether2';
import { autoieTool } from './autoie';
import { presetsDock } from './presets';
import { masksDock } from './masks';
import { historyDock } from './history';

export const FEATURES: readonly Feature[] = [
  aiTool,
  colorTool,
  maskingTool,
  retouchTool,
  bgadjTool,
  clothadjTool,
  petadjTool,
  croprotTool,
  tether2Tool,
  autoieTool,
  presetsDock,
  masksDock,
  historyDock,
];
