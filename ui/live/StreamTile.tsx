// One live channel in background mode: its stream in a hidden player, or, without an address,
// its embedded player page in a hidden frame; the striped overlay always on top.
import type { ChannelEntry } from '../api/types';
import { useI18n } from '../i18n/I18nProvider';
import { EMBED_SANDBOX, embedSrc, safeEmbedUrl } from './embedFrame';
import { formatViewers } from './formatViewers';
import { HIDDEN_MEDIA_STYLE } from './hiddenMedia';
import type { Quality } from './quality';
import { safePlaybackUrl } from './safePlaybackUrl';
import { isStoppedFrame, useStoppedFrames } from './stoppedFrames';
import { TilePlayer } from './TilePlayer';
import { useTileAddress } from './useTileAddress';

export interface StreamTileProps {
  channel: ChannelEntry;
  muted: boolean;
  quality: Quality;
  reload: number;
  /** Visual position in the grid; the element itself never moves. */
  order?: number;
}

export function StreamTile({ channel, muted, quality, reload, order }: StreamTileProps) {
  const { t } = useI18n();
  // Feed and resolver addresses alike: a non-https one plays nothing, as if none were known.
  const tileAddress = useTileAddress(channel.slug, safePlaybackUrl(channel.playbackUrl), reload);
  const address = safePlaybackUrl(tileAddress.address);
  const embed = safeEmbedUrl(channel.embedUrl);
  // A player page the shell had to stop is not framed again.
  const stopped = useStoppedFrames();
  const embedUrl = embed !== null && !isStoppedFrame(embed, stopped) ? embed : null;

  return (
    <div class="mv-card" data-slug={channel.slug} style={order === undefined ? undefined : { order }}>
      <div class="mv-player">
        {address !== null ? (
          <TilePlayer
            key={`${reload}|${address}`}
            address={address}
            muted={muted}
            quality={quality}
            onRefused={tileAddress.refused}
            onPlayed={tileAddress.played}
          />
        ) : embedUrl !== null ? (
          <iframe
            key={`${reload}|${muted}`}
            src={embedSrc(embedUrl, muted)}
            title={channel.slug}
            tabIndex={-1}
            aria-hidden="true"
            allow="autoplay; fullscreen"
            sandbox={EMBED_SANDBOX}
            loading="lazy"
            referrerpolicy="strict-origin-when-cross-origin"
            style={HIDDEN_MEDIA_STYLE}
          />
        ) : null}
        <div class="bg-overlay">
          <span class="mv-live" aria-hidden="true">
            ●
          </span>{' '}
          <div class="bg-text">{t('mv.inBackground')}</div>
        </div>
      </div>
      {/* Blocks, not spans: WebKitGTK leaves a text-only span that is a flex item out of the tree. */}
      <div class="mv-meta">
        <span class="mv-live" aria-hidden="true">
          ●
        </span>
        <div class="mv-name" title={channel.title}>
          {channel.displayName}
        </div>
        <div class="mv-viewers">{formatViewers(channel.viewers)}</div>
      </div>
    </div>
  );
}
