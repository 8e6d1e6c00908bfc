import { useState } from 'preact/hooks';
import type { HeartbeatStatus } from '../api/presence';
import type { UserRecord } from '../api/types';
import { useLiveFeed } from '../api/useLiveFeed';
import { memoView } from '../common/memoView';
import { MultiViewGrid } from '../live/MultiViewGrid';
import { Header, type Tab } from './Header';
import { NetworkCard } from './NetworkCard';
import { KickCard } from '../profile/KickCard';
import { ProfileView } from '../profile/ProfileView';
import { TradeloopBoard } from '../tradeloop/TradeloopBoard';

// Every Live-feed message renders the frame again; the panes it does not feed stay as they are.
const HeaderPane = memoView(Header);
const KickPane = memoView(KickCard);
const SwapPane = memoView(TradeloopBoard);
const ProfilePane = memoView(ProfileView);
const NetworkPane = memoView(
  NetworkCard,
  (a, b) =>
    a.connected === b.connected &&
    a.snapshot.totalOnline === b.snapshot.totalOnline &&
    a.snapshot.liveCount === b.snapshot.liveCount,
);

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
      <HeaderPane tab={tab} onTab={setTab} status={status} token={token} user={user} onSignOut={onSignOut} />
      <main class="wide" data-pane="lives" hidden={tab !== 'lives'}>
        <div class="top-row">
          <KickPane token={token} />
          <NetworkPane snapshot={snapshot} connected={connected} />
        </div>
        <MultiViewGrid channels={snapshot.channels} totalOnline={snapshot.totalOnline} connected={connected} />
      </main>
      <main class="wide" data-pane="swap" hidden={tab !== 'swap'}>
        <SwapPane token={token} />
      </main>
      {tab === 'profile' && (
        <main class="wide" data-pane="profile">
          <ProfilePane token={token} user={user} />
        </main>
      )}
    </div>
  );
}
