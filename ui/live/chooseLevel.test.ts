import { describe, expect, it } from 'vitest';
import { chooseLevel, type LevelInfo } from './chooseLevel';

const heights = (...hs: number[]): LevelInfo[] => hs.map((height) => ({ height }));

describe('chooseLevel', () => {
  it.each<[string, LevelInfo[], number, number, number]>([
    ['160..1080 ladder', heights(160, 360, 480, 720, 1080), 0, 1, -1],
    ['240, 480: equal distance keeps the lower', heights(240, 480), 0, 0, -1],
    ['480, 720', heights(480, 720), 0, 0, -1],
    ['two 160 variants: earliest wins', heights(160, 160), 0, 0, -1],
    ['missing height with bitrate, then 160', [{ bitrate: 800_000 }, { height: 160 }], 1, 0, -1],
    ['bitrate only, lowest bitrate wins', [{ bitrate: 900_000 }, { bitrate: 300_000 }, { bitrate: 600_000 }], 1, 0, -1],
    ['height 0 falls back to bitrate', [{ height: 0, bitrate: 100 }, { height: 160 }], 0, 0, -1],
    ['neither height nor bitrate is never remembered', [{}, { height: 720 }], 1, 0, -1],
    ['nothing usable at all', [{}, { height: 0, bitrate: 0 }], 0, 0, -1],
    ['highest first still finds nearest to 360', heights(1080, 720, 360, 160), 3, 2, -1],
  ])('%s', (_name, levels, at160, at360, atAuto) => {
    expect(chooseLevel(levels, '160p')).toBe(at160);
    expect(chooseLevel(levels, '360p')).toBe(at360);
    expect(chooseLevel(levels, 'auto')).toBe(atAuto);
  });

  it('answers -1 for an empty list whatever the quality', () => {
    for (const q of ['160p', '360p', 'auto'] as const) expect(chooseLevel([], q)).toBe(-1);
  });
});
