// The grid's shared settings: each one's choices, in the order the control bar shows them,
// and the default a new grid starts from (at every sign-in).
export const QUALITIES = ['160p', '360p', 'auto'] as const;
export type Quality = (typeof QUALITIES)[number];
export const DEFAULT_QUALITY: Quality = '160p';

export const COLUMN_CHOICES = [1, 2, 4, 6, 8, 12] as const;
export type Columns = (typeof COLUMN_CHOICES)[number];
export const DEFAULT_COLUMNS: Columns = 4;
