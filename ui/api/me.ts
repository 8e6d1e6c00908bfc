import { getJson, postJson } from './http';
import type { PasswordChange, StatsRecord } from './types';

export function getStats(token: string): Promise<StatsRecord> {
  return getJson<StatsRecord>('/api/me/stats', token);
}

export async function changePassword(token: string, currentPassword: string, newPassword: string): Promise<void> {
  const body: PasswordChange = { currentPassword, newPassword };
  await postJson('/api/me/password', body, token);
}
