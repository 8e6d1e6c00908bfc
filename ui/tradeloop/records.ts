// What the board shows of the club server's records. Lists and entries come from outside, so
// every field is read defensively: a missing or odd field shows as nothing, never as a crash.
import { KICK_ORIGIN } from '../config';
import { finiteNumber, recordList, recordOr, stringOr, type JsonRecord } from '../api/readers';
import type { MemberId } from '../api/types';

type Loose = JsonRecord;

/** Text of a string or number field; anything else is empty. */
export function text(v: unknown): string {
  if (typeof v === 'string') return v;
  return figure(v);
}

/** A numeric field as written; anything but a number is empty. */
export function figure(v: unknown): string {
  const n = finiteNumber(v);
  return n === null ? '' : String(n);
}

export function identity(v: unknown): MemberId | null {
  if (typeof v === 'string' && v !== '') return v;
  return finiteNumber(v);
}

/** The entries of a list answer; null when the answer holds no list, which counts as a failure. */
export function entriesOf(v: unknown): Loose[] | null {
  return recordList(v);
}

export interface MemberView {
  id: MemberId | null;
  name: string;
  avatar: string;
  slug: string;
  quantity: string;
  trust: unknown;
  message: string;
  completed: string;
  /** The quantity the propose dialog starts from. */
  startQuantity: number;
}

export function memberView(entry: Loose): MemberView {
  const quantity = entry.quantity;
  return {
    id: identity(entry.userId),
    name: text(entry.name),
    avatar: stringOr(entry.avatar),
    slug: text(entry.slug),
    quantity: figure(quantity),
    trust: entry.trust,
    message: text(entry.message),
    completed: figure(entry.completed) || '0',
    startQuantity: finiteNumber(quantity) ?? 1,
  };
}

export interface SwapView {
  id: MemberId | null;
  role: unknown;
  status: string;
  quantity: string;
  message: string;
  otherName: string;
  otherAvatar: string;
  iConfirmed: boolean;
  otherConfirmed: boolean;
}

export function swapView(entry: Loose): SwapView {
  const other = recordOr(entry.other);
  return {
    id: identity(entry.id),
    role: entry.role,
    status: text(entry.status),
    quantity: figure(entry.quantity),
    message: text(entry.message),
    otherName: text(other.name),
    otherAvatar: typeof other.avatar === 'string' ? other.avatar : '',
    iConfirmed: entry.iConfirmed === true,
    otherConfirmed: entry.otherConfirmed === true,
  };
}

/**
 * Keys for a list's cards: the entry's identity, made unique when the server repeats one, and
 * a position for an entry without identity, so no two cards ever share a key.
 */
export function cardKeys(ids: readonly (MemberId | null)[]): string[] {
  const seen = new Set<string>();
  return ids.map((id, index) => {
    let key = id === null ? `#${index}` : `${typeof id}:${id}`;
    if (seen.has(key)) key = `${key}#${index}`;
    seen.add(key);
    return key;
  });
}

const KICK_HOST = (() => {
  try {
    return new URL(KICK_ORIGIN).hostname;
  } catch {
    return KICK_ORIGIN;
  }
})();

/** The Kick line under a member's name: the Kick site's host name, "/" and the slug. */
export function kickLine(slug: string): string {
  return `${KICK_HOST}/${slug}`;
}
