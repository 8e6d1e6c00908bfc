import { useCallback, useEffect, useState } from 'preact/hooks';
import { fetchCurrentUser } from '../api/auth';
import type { UserRecord } from '../api/types';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { storedEntry } from '../common/storage';

// The session token survives restarts; without storage the session lasts for this run only.
const tokenEntry = storedEntry('lm_desktop_token');

export interface Session {
  token: string | null;
  user: UserRecord | null;
  signIn: (token: string, user: UserRecord | null | undefined) => void;
  signOut: () => void;
}

export function useSession(): Session {
  const [token, setToken] = useState<string | null>(tokenEntry.read);
  const [user, setUser] = useState<UserRecord | null>(null);
  const guard = useLatestGuard();

  // Only the answer for the token held now counts; a failure drops the session silently.
  const validate = useCallback(
    (asked: string) => {
      const ticket = guard.begin();
      fetchCurrentUser(asked).then(
        (answer) => {
          if (guard.isCurrent(ticket)) setUser(answer ?? null);
        },
        () => {
          if (!guard.isCurrent(ticket)) return;
          tokenEntry.remove();
          setToken(null);
          setUser(null);
        },
      );
    },
    [guard],
  );

  useEffect(() => {
    if (token) validate(token);
    // At start only: every sign-in validates its own token.
  }, []);

  const signIn = useCallback(
    (next: string, signedIn: UserRecord | null | undefined) => {
      tokenEntry.write(next);
      setToken(next);
      setUser(signedIn ?? null);
      validate(next);
    },
    [validate],
  );

  const signOut = useCallback(() => {
    guard.invalidate();
    tokenEntry.remove();
    setToken(null);
    setUser(null);
  }, [guard]);

  return { token, user, signIn, signOut };
}
