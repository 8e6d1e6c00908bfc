// Placeholder until the multi-view grid lands; the lives pane renders it already.
import type { ChannelEntry } from '../api/types';

export interface MultiViewGridProps {
  channels: ChannelEntry[];
  totalOnline: number;
  connected: boolean;
}

export function MultiViewGrid(_props: MultiViewGridProps) {
  return <div class="mv" />;
}
