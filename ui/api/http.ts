import { clubUrl } from './clubBase';
import { isRecord, type JsonRecord } from './readers';

export type { JsonRecord } from './readers';

interface SendOptions {
  body?: unknown;
  token?: string;
  /** Lets a request outlive the page (the offline report at unload). */
  keepalive?: boolean;
}

/** One club request; the only credential is the bearer token, never cookies. */
export function send(method: string, path: string, { body, token, keepalive }: SendOptions = {}): Promise<Response> {
  const headers: Record<string, string> = {};
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  if (token) headers.Authorization = `Bearer ${token}`;
  return fetch(clubUrl(path), {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
    credentials: 'omit',
    keepalive,
  });
}

/** Lenient: a body that cannot be read or parsed, or is not an object, is an empty record. */
export async function readLenient(res: Response): Promise<JsonRecord> {
  try {
    const parsed: unknown = JSON.parse(await res.text());
    return isRecord(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

/** Strict: a body that does not parse fails with the parser's own message. */
export async function readStrict(res: Response): Promise<JsonRecord> {
  const parsed: unknown = JSON.parse(await res.text());
  return isRecord(parsed) ? parsed : {};
}

export function isOk(res: Response): boolean {
  return res.status >= 200 && res.status <= 299;
}

/** The server's `error` text when it has one, else the fallback. */
export function errorText(record: JsonRecord, fallback: string): string {
  const error = record.error;
  return typeof error === 'string' && error !== '' ? error : fallback;
}

/** The shared answer rule of postJson and getJson. */
export async function answer<T>(res: Response): Promise<T> {
  const record = await readLenient(res);
  if (!isOk(res)) throw new Error(errorText(record, `HTTP ${res.status}`));
  return record as T;
}

export async function postJson<T = JsonRecord>(path: string, body: unknown, token?: string): Promise<T> {
  return answer<T>(await send('POST', path, { body, token }));
}

export async function getJson<T = JsonRecord>(path: string, token: string): Promise<T> {
  return answer<T>(await send('GET', path, { token }));
}
