import { MainFrame } from '../frame/MainFrame';
import { UpdateBanner } from '../updates/UpdateBanner';
import { SignInScreen } from './SignInScreen';
import { useSession } from './useSession';

/** The update banner above everything; below it the main frame exactly while signed in. */
export function RootView() {
  const { token, user, signIn, signOut } = useSession();
  return (
    <>
      <UpdateBanner />
      {token && user ? (
        <MainFrame token={token} user={user} onSignOut={signOut} />
      ) : (
        <SignInScreen onSignedIn={signIn} />
      )}
    </>
  );
}
