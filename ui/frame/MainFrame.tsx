import { useState } from 'preact/hooks';
import type { UserRecord } from '../api/types';
import { useLiveFeed } from '../api/useLiveFeed';
import { MultiViewGrid } from '../live/MultiViewGrid';
import { useHeartbeat } from '../session/useHeartbeat';
import { Header, type Tab } from './Header';
import { NetworkCard } from './NetworkCard';

export interface MainFrameProps {
  token: string;
  user: UserRecord;
  onSignOut: () => void;
}

/**
 * The signed-in screen. The lives and Tradeloop panes live as long as the frame and are only
 * hidden, so players keep playing and feeds stay current; the profile pane exists only while
 * its tab is chosen.
 */
export function MainFrame({ token, user, onSignOut }: MainFrameProps) {
  const [tab, setTab] = useState<Tab>('lives');
  const status = useHeartbeat(token);
  const { snapshot, connected } = useLiveFeed(token);

  return (
    <div class="screen">
      <Header tab={tab} onTab={setTab} status={status} token={token} user={user} onSignOut={onSignOut} />
      <main class="wide" data-pane="lives" hidden={tab !== 'lives'}>
        <div class="top-row">
          <NetworkCard snapshot={snapshot} connected={connected} />
        </div>
        <MultiViewGrid channels={snapshot.channels} totalOnline={snapshot.totalOnline} connected={connected} />
      </main>
      <main class="wide" data-pane="swap" hidden={tab !== 'swap'} />
      {tab === 'profile' && <main class="wide" data-pane="profile" />}
    </div>
  );
}
