// Every live channel of the network as a background tile, with controls shared by all tiles.
// Settings start from their defaults each time the grid is created (at every sign-in).
import { useMemo, useState } from 'preact/hooks';
import type { ChannelEntry } from '../api/types';
import { EmptyBox } from '../common/EmptyBox';
import { LoadingLine } from '../common/LoadingLine';
import { useI18n } from '../i18n/I18nProvider';
import { GridControls, type Columns } from './GridControls';
import type { Quality } from './quality';
import { StreamTile } from './StreamTile';
import { useStableOrder } from './useStableOrder';

export interface MultiViewGridProps {
  channels: ChannelEntry[];
  totalOnline: number;
  connected: boolean;
}

export function MultiViewGrid({ channels, totalOnline, connected }: MultiViewGridProps) {
  const { t } = useI18n();
  const [columns, setColumns] = useState<Columns>(4);
  const [quality, setQuality] = useState<Quality>('160p');
  const [muted, setMuted] = useState(true);
  const [reload, setReload] = useState(0);

  const slugs = useMemo(() => channels.map((channel) => channel.slug), [channels]);
  const order = useStableOrder(slugs);
  const bySlug = useMemo(() => new Map(channels.map((channel, i) => [channel.slug, { channel, i }])), [channels]);

  let body;
  if (channels.length === 0) {
    body = connected ? <EmptyBox text={t('mv.empty')} /> : <LoadingLine text={t('common.loading')} />;
  } else {
    body = (
      <div class="mv-grid" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
        {order.map((slug) => {
          const { channel, i } = bySlug.get(slug)!;
          return <StreamTile key={slug} channel={channel} order={i} muted={muted} quality={quality} reload={reload} />;
        })}
      </div>
    );
  }

  return (
    <div class="mv">
      <GridControls
        totalOnline={totalOnline}
        liveCount={channels.length}
        muted={muted}
        quality={quality}
        columns={columns}
        onToggleMute={() => setMuted((m) => !m)}
        onQuality={setQuality}
        onColumns={setColumns}
        onReload={() => setReload((r) => r + 1)}
      />
      {body}
    </div>
  );
}
