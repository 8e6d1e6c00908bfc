import { finiteNumber, isRecord, recordList, stringOr, type JsonRecord } from './readers';
import type { ChannelEntry, NetworkSnapshot, SwapLists, SwapRecord } from './types';

export const INITIAL_SNAPSHOT: NetworkSnapshot = { ts: 0, source: '', totalOnline: 0, liveCount: 0, channels: [] };
export const INITIAL_SWAP_LISTS: SwapLists = { active: [], history: [], disputes: [] };

const num = (v: unknown) => finiteNumber(v) ?? 0;
const list = (v: unknown): JsonRecord[] => recordList(v) ?? [];

/**
 * A feed message replaces the held record whole. Messages that are not objects are dropped
 * (null); missing fields read as their initial values so views never meet a hole.
 */
export function toSnapshot(data: unknown): NetworkSnapshot | null {
  if (!isRecord(data)) return null;
  return {
    ts: num(data.ts),
    source: stringOr(data.source),
    totalOnline: num(data.totalOnline),
    liveCount: num(data.liveCount),
    // The grid keys its tiles by slug, so an entry without one cannot be shown.
    channels: list(data.channels).filter((c) => typeof c.slug === 'string') as unknown as ChannelEntry[],
  };
}

export function toSwapLists(data: unknown): SwapLists | null {
  if (!isRecord(data)) return null;
  const records = (v: unknown) => list(v) as unknown as SwapRecord[];
  return { active: records(data.active), history: records(data.history), disputes: records(data.disputes) };
}
