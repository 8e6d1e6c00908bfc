import { answer, postJson, send } from './http';
import type { EmptyBody, HeartbeatBody } from './types';

/** Presence as the page last heard it: nothing answered yet, a beat accepted, a beat failed. */
export type HeartbeatStatus = 'idle' | 'ok' | 'error';

export async function sendHeartbeat(token: string, beat: HeartbeatBody): Promise<void> {
  await postJson('/api/heartbeat', { stream: beat.stream, viewers: beat.viewers }, token);
}

/** Sent while the page unloads, so the request is allowed to outlive it. */
export async function reportOffline(token: string): Promise<void> {
  const body: EmptyBody = {};
  await answer(await send('POST', '/api/offline', { body, token, keepalive: true }));
}
