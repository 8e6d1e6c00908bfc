import { useEffect } from 'preact/hooks';
import { MainFrame } from '../frame/MainFrame';
import { warmMediaEngine } from '../live/warmMediaEngine';
import { UpdateBanner } from '../updates/UpdateBanner';
import { SignInScreen } from './SignInScreen';
import { useHeartbeat } from './useHeartbeat';
import { useSession } from './useSession';

/**
 * The update banner above everything; below it the main frame exactly while signed in. Presence
 * is reported for exactly as long as the frame is shown.
 */
export function RootView() {
  const { token, user, signIn, signOut } = useSession();
  const signedIn = token && user ? { token, user } : null;
  const status = useHeartbeat(signedIn ? signedIn.token : null);
  useEffect(warmMediaEngine, []);
  return (
    <>
      <UpdateBanner />
      {signedIn ? (
        <MainFrame token={signedIn.token} user={signedIn.user} status={status} onSignOut={signOut} />
      ) : (
        <SignInScreen onSignedIn={signIn} />
      )}
    </>
  );
}
