// Every live channel of the network as a background tile, with controls shared by all tiles.
// Settings start from their defaults each time the grid is created (at every sign-in).
import { useCallback, useMemo, useState } from 'preact/hooks';
import type { ChannelEntry } from '../api/types';
import { EmptyBox } from '../common/EmptyBox';
import { LoadingLine } from '../common/LoadingLine';
import { memoView } from '../common/memoView';
import { useI18n } from '../i18n/I18nProvider';
import { GridControls } from './GridControls';
import { DEFAULT_COLUMNS, DEFAULT_QUALITY, type Columns, type Quality } from './quality';
import { sameTileProps } from './sameTileProps';
import { StreamTile } from './StreamTile';
import { useStableOrder } from './useStableOrder';

// A feed message renders again only the tiles whose channel changed, and the bar only when
// its figures did.
const Tile = memoView(StreamTile, sameTileProps);
const Controls = memoView(GridControls);

export interface MultiViewGridProps {
  channels: ChannelEntry[];
  totalOnline: number;
  connected: boolean;
}

export function MultiViewGrid({ channels, totalOnline, connected }: MultiViewGridProps) {
  const { t } = useI18n();
  const [columns, setColumns] = useState<Columns>(DEFAULT_COLUMNS);
  const [quality, setQuality] = useState<Quality>(DEFAULT_QUALITY);
  const [muted, setMuted] = useState(true);
  const [reload, setReload] = useState(0);

  const toggleMute = useCallback(() => setMuted((m) => !m), []);
  const reloadAll = useCallback(() => setReload((r) => r + 1), []);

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
          return <Tile key={slug} channel={channel} order={i} muted={muted} quality={quality} reload={reload} />;
        })}
      </div>
    );
  }

  return (
    <div class="mv">
      <Controls
        totalOnline={totalOnline}
        liveCount={channels.length}
        muted={muted}
        quality={quality}
        columns={columns}
        onToggleMute={toggleMute}
        onQuality={setQuality}
        onColumns={setColumns}
        onReload={reloadAll}
      />
      {body}
    </div>
  );
}
