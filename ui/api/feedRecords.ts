import { finiteNumber, isRecord, recordList, stringOr, type JsonRecord } from './readers';
import type { ChannelEntry, NetworkSnapshot, SwapLists, SwapRecord } from './types';

export const INITIAL_SNAPSHOT: NetworkSnapshot = { ts: 0, source: '', totalOnline: 0, liveCount: 0, channels: [] };
export const INITIAL_SWAP_LISTS: SwapLists = { active: [], history: [], disputes: [] };

/**
 * Record counts a message may carry; one over them is dropped whole and the held record stays.
 * Each channel becomes a playing tile, so a network of more live streams than this is past
 * what one client can play; the swap lists are one member's, and a history of this many
 * swaps is years of trading.
 */
export const MAX_CHANNELS = 1_000;
export const MAX_SWAPS_PER_LIST = 1_000;

const num = (v: unknown) => finiteNumber(v) ?? 0;
const longerThan = (v: unknown, max: number) => Array.isArray(v) && v.length > max;
const list = (v: unknown): JsonRecord[] => recordList(v) ?? [];

/**
 * A feed message replaces the held record whole. Messages that are not objects are dropped
 * (null); missing fields read as their initial values so views never meet a hole.
 */
export function toSnapshot(data: unknown): NetworkSnapshot | null {
  if (!isRecord(data) || longerThan(data.channels, MAX_CHANNELS)) return null;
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
  if ([data.active, data.history, data.disputes].some((v) => longerThan(v, MAX_SWAPS_PER_LIST))) return null;
  const records = (v: unknown) => list(v) as unknown as SwapRecord[];
  return { active: records(data.active), history: records(data.history), disputes: records(data.disputes) };
}
