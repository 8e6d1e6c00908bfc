// Whether a tile would render the same: each feed message brings every channel as a new
// record, so the fields a tile shows or plays are compared, not the record.
import type { ChannelEntry } from '../api/types';
import type { StreamTileProps } from './StreamTile';

const CHANNEL_FIELDS = ['slug', 'displayName', 'title', 'viewers', 'playbackUrl', 'embedUrl'] as const;

export const sameChannel = (a: ChannelEntry, b: ChannelEntry): boolean =>
  a === b || CHANNEL_FIELDS.every((field) => a[field] === b[field]);

export const sameTileProps = (a: Readonly<StreamTileProps>, b: Readonly<StreamTileProps>): boolean =>
  a.muted === b.muted &&
  a.quality === b.quality &&
  a.reload === b.reload &&
  a.order === b.order &&
  sameChannel(a.channel, b.channel);
