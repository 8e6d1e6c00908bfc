import { answer, getJson, postJson, send } from './http';
import type {
  AvailableMembersAnswer,
  EmptyBody,
  SortKey,
  SwapAction,
  SwapProfile,
  SwapProposal,
  SwapRecord,
} from './types';

export function getSwapProfile(token: string): Promise<SwapProfile> {
  return getJson<SwapProfile>('/api/swaps/profile', token);
}

/** The whole profile goes back, fields this client does not know included. */
export async function saveSwapProfile(token: string, profile: SwapProfile): Promise<void> {
  await answer(await send('PUT', '/api/swaps/profile', { body: profile, token }));
}

// encodeURIComponent keeps exactly the letters, digits and - _ . ! ~ * ' ( ).
export function availablePath(query: string, sort: SortKey): string {
  return `/api/swaps/available?q=${encodeURIComponent(query)}&sort=${sort}`;
}

export function listAvailableMembers(
  token: string,
  query = '',
  sort: SortKey = 'recent',
): Promise<AvailableMembersAnswer> {
  return getJson<AvailableMembersAnswer>(availablePath(query, sort), token);
}

export async function proposeSwap(token: string, proposal: SwapProposal): Promise<void> {
  const body: SwapProposal = { targetId: proposal.targetId, quantity: proposal.quantity, message: proposal.message };
  await postJson('/api/swaps', body, token);
}

// The id comes from the server; it is encoded so that no id can step outside its own path
// (ordinary ids — digits, letters, hyphens — are unchanged by this).
export async function actOnSwap(token: string, id: SwapRecord['id'], action: SwapAction): Promise<void> {
  const body: EmptyBody = {};
  await postJson(`/api/swaps/${encodeURIComponent(String(id))}/${action}`, body, token);
}
