import { useState } from 'preact/hooks';
import type { HeartbeatStatus } from '../api/presence';
import type { UserRecord } from '../api/types';
import { useLiveFeed } from '../api/useLiveFeed';
import { MultiViewGrid } from '../live/MultiViewGrid';
import { Header, type Tab } from './Header';
import { NetworkCard } from './NetworkCard';
import { KickCard } from '../profile/KickCard';
import { ProfileView } from '../profile/ProfileView';
import { TradeloopBoard } from '../tradeloop/TradeloopBoard';

export interface MainFrameProps {
  token: string;
  user: UserRecord;
  /** Presence is reported by the session; the frame only shows it. */
  status: HeartbeatStatus;
  onSignOut: () => void;
}

/**
 * The signed-in screen. The lives and Tradeloop panes live as long as the frame and are only
 * hidden, so players keep playing and feeds stay current; the profile pane exists only while
 * its tab is chosen.
 */
export function MainFrame({ token, user, status, onSignOut }: MainFrameProps) {
  const [tab, setTab] = useState<Tab>('lives');
  const { snapshot, connected } = useLiveFeed(token);

  return (
    <div class="screen">
      <Header tab={tab} onTab={setTab} status={status} token={token} user={user} onSignOut={onSignOut} />
      <main class="wide" data-pane="lives" hidden={tab !== 'lives'}>
        <div class="top-row">
          <KickCard token={token} />
          <NetworkCard snapshot={snapshot} connected={connected} />
        </div>
        <MultiViewGrid channels={snapshot.channels} totalOnline={snapshot.totalOnline} connected={connected} />
      </main>
      <main class="wide" data-pane="swap" hidden={tab !== 'swap'}>
        <TradeloopBoard token={token} />
      </main>
      {tab === 'profile' && (
        <main class="wide" data-pane="profile">
          <ProfileView token={token} user={user} />
        </main>
      )}
    </div>
  );
}
