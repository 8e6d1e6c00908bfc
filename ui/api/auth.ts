import { isOk, postJson, readStrict, send } from './http';
import type { Credentials, RegistrationRequest, RegistrationResult, SignInResult, UserRecord } from './types';

// Sign-in and registration never carry a token.
export function login(email: string, password: string): Promise<SignInResult> {
  const body: Credentials = { email, password };
  return postJson<SignInResult>('/api/auth/login', body);
}

export function register(request: RegistrationRequest): Promise<RegistrationResult> {
  const body: RegistrationRequest = {
    email: request.email,
    name: request.name,
    password: request.password,
    country: request.country,
  };
  return postJson<RegistrationResult>('/api/auth/register', body);
}

/** The member behind a token; the answer may lack a user. Rejections are never shown. */
export async function fetchCurrentUser(token: string): Promise<UserRecord | undefined> {
  const res = await send('GET', '/api/auth/me', { token });
  if (!isOk(res)) throw new Error('sessão inválida');
  const record = await readStrict(res);
  return (record.user ?? undefined) as UserRecord | undefined;
}
