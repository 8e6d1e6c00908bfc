// Wire records of the club server. Unknown fields are ignored; optional ones may be null.

// Records the client sends.

export interface Credentials {
  email: string;
  password: string;
}

export interface HeartbeatBody {
  stream: null;
  viewers: number;
}

export interface PasswordChange {
  currentPassword: string;
  newPassword: string;
}

export type EmptyBody = Record<string, never>;

export type SortKey = 'recent' | 'qty';

// Records the client reads.

export interface UserRecord {
  name: string;
  email: string;
  plan: string;
}

export interface SignInResult {
  token: string;
  user: UserRecord;
}

export interface RegistrationResult {
  token?: string | null;
  user?: UserRecord | null;
  message?: string | null;
}

export interface RegistrationRequest {
  email: string;
  name: string;
  password: string;
  country: string;
}

export interface KickAccount {
  slug: string;
  avatar?: string | null;
}

export interface KickStatus {
  connected: boolean;
  oauthConfigured: boolean;
  account?: KickAccount | null;
}

export interface StatsRecord {
  onlineHours?: number | null;
  streamedHours?: number | null;
  livesWatched?: number | null;
  swapsCompleted?: number | null;
}

/** Fields the client does not know travel back unchanged. */
export interface SwapProfile {
  available: boolean;
  quantity: number;
  autoAccept: boolean;
  message: string;
  [extra: string]: unknown;
}

export type MemberId = string | number;

export interface AvailableMember {
  userId: MemberId;
  name: string;
  avatar?: string | null;
  slug?: string | null;
  quantity: number;
  trust: number;
  message?: string | null;
  completed: number;
}

export interface AvailableMembersAnswer {
  items: AvailableMember[];
}

export interface SwapProposal {
  targetId: MemberId;
  quantity: number;
  message: string;
}

export type SwapStatus = 'pending' | 'accepted' | 'completed' | 'declined' | 'cancelled' | 'disputed';
export type SwapAction = 'accept' | 'decline' | 'cancel' | 'confirm' | 'dispute';

export interface SwapRecord {
  id: string | number;
  role: 'requester' | 'target';
  status: SwapStatus | string;
  quantity: number;
  message?: string | null;
  other: { name: string; avatar?: string | null };
  iConfirmed: boolean;
  otherConfirmed: boolean;
}

export interface ErrorBody {
  error?: string | null;
}

export interface KickConnectAnswer {
  url: string;
}

export interface CurrentUserAnswer {
  user?: UserRecord | null;
}

// Feed records.

export interface ChannelEntry {
  slug: string;
  displayName: string;
  title: string;
  viewers: number;
  playbackUrl?: string | null;
  embedUrl: string;
}

export interface NetworkSnapshot {
  ts: number;
  source: string;
  totalOnline: number;
  liveCount: number;
  channels: ChannelEntry[];
}

export interface SwapLists {
  active: SwapRecord[];
  history: SwapRecord[];
  disputes: SwapRecord[];
}
