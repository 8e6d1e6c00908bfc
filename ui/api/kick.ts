import { errorText, isOk, postJson, readLenient, readStrict, send } from './http';
import type { EmptyBody, KickStatus } from './types';

export async function getKickStatus(token: string): Promise<KickStatus> {
  const res = await send('GET', '/api/kick/me', { token });
  if (!isOk(res)) throw new Error('falha ao consultar Kick');
  return (await readStrict(res)) as unknown as KickStatus;
}

/** The address of the Kick sign-in page that links the member's account. */
export async function startKickConnect(token: string): Promise<string> {
  const res = await send('GET', '/api/kick/connect', { token });
  const record = await readLenient(res);
  if (!isOk(res)) throw new Error(errorText(record, 'falha ao iniciar conexão Kick'));
  return record.url as string;
}

export async function disconnectKick(token: string): Promise<void> {
  const body: EmptyBody = {};
  await postJson('/api/kick/disconnect', body, token);
}
