// `ZT`, the namespace the feature layers share (kernels, effects table,
// regions and the page helpers they need).
type Any = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

const w = window as unknown as { ZT?: Any };
export const ZT: Any = w.ZT || (w.ZT = {});
ZT.K = ZT.K || {};
ZT.FX = ZT.FX || {};
ZT.REGION = ZT.REGION || {};
