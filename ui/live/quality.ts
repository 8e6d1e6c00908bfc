// The grid's shared playback settings.
export const QUALITIES = ['160p', '360p', 'auto'] as const;
export type Quality = (typeof QUALITIES)[number];
