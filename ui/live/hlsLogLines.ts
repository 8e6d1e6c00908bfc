// The player's developer-console lines. The level lines are fixed texts, Portuguese whatever
// the interface language; the rebuild line is the client's own, in English like its other logs.
import type { LevelInfo } from './chooseLevel';
import type { Quality } from './quality';

const heightText = (level: LevelInfo | undefined) => (level?.height ? String(level.height) : '?');

export function levelChoiceLine(address: string, levels: readonly LevelInfo[], chosen: number, quality: Quality) {
  const list = levels.map((level, i) => `${i}:${heightText(level)}p`).join(', ');
  return `[hls] ${address.slice(0, 48)}… faixas=[${list}] | escolhido=${chosen} (${quality})`;
}

export function levelSwitchLine(index: number, level: LevelInfo | undefined) {
  // A variant without a declared bandwidth has no bitrate (hls.js gives NaN): 0 kbps.
  const bitrate = level?.bitrate;
  const kbps = typeof bitrate === 'number' && Number.isFinite(bitrate) ? Math.round(bitrate / 1000) : 0;
  return `[hls] tocando faixa ${index} = ${heightText(level)}p (${kbps} kbps)`;
}

export function qualityChangeLine(quality: Quality, chosen: number, level: LevelInfo | undefined) {
  return `[hls] troca de qualidade → ${quality} = faixa ${chosen} (${heightText(level)}p)`;
}

export function rebuildLine(why: string) {
  return `[hls] rebuilt: ${why}`;
}

export function refusedLine(why: string) {
  return `[hls] address refused: ${why}`;
}
