// One stream in one hidden video element. Its parent keys it by address and reload counter,
// so a mounted TilePlayer plays one address for its whole life. When the player asks to be
// rebuilt (a stall, an end, or a quality change the engine can't make in place), it is rebuilt
// on a new element; players that never play are rebuilt with a growing wait between them. A
// refused address is the tile's business: it is told, and this player stays as it is.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { retryDelayMs } from './backoff';
import { HIDDEN_MEDIA_STYLE } from './hiddenMedia';
import { rebuildLine, refusedLine } from './hlsLogLines';
import { useLiveDeps } from './liveDeps';
import type { Quality } from './quality';
import type { PlayerSettings, TilePlayerControl } from './tilePlayerFacility';

export interface TilePlayerProps {
  address: string;
  muted: boolean;
  quality: Quality;
  /** The address was refused (see PlayerEvents.refused). */
  onRefused?: (address: string, why: string) => void;
  /** A player of this address played. */
  onPlayed?: () => void;
}

export function TilePlayer({ address, muted, quality, onRefused, onPlayed }: TilePlayerProps) {
  const { startTilePlayer } = useLiveDeps();
  const video = useRef<HTMLVideoElement>(null);
  const settings = useRef<PlayerSettings>({ quality, muted });
  settings.current = { quality, muted };
  const tile = useRef({ onRefused, onPlayed });
  tile.current = { onRefused, onPlayed };
  const control = useRef<TilePlayerControl | null>(null);
  const applied = useRef(quality);
  const [generation, setGeneration] = useState(0);

  // A player asks for its rebuild once; asks from a player already replaced are ignored.
  const guard = useLatestGuard();

  // Players in a row that never played; the next rebuild waits longer each time.
  const failed = useRef(0);

  useEffect(() => {
    const ticket = guard.begin();
    let waiting: ReturnType<typeof setTimeout> | undefined;
    let played = false;
    const running = startTilePlayer(video.current!, address, () => settings.current, {
      rebuild(why) {
        if (!guard.isCurrent(ticket)) return;
        guard.invalidate();
        console.log(rebuildLine(why));
        const delay = played ? 0 : retryDelayMs(failed.current++);
        if (delay === 0) setGeneration((g) => g + 1);
        else waiting = setTimeout(() => setGeneration((g) => g + 1), delay);
      },
      refused(why) {
        if (!guard.isCurrent(ticket)) return;
        guard.invalidate();
        console.log(refusedLine(why));
        tile.current.onRefused?.(address, why);
      },
      played() {
        if (!guard.isCurrent(ticket) || played) return;
        played = true;
        failed.current = 0;
        tile.current.onPlayed?.();
      },
    });
    control.current = running;
    return () => {
      clearTimeout(waiting);
      guard.invalidate();
      control.current = null;
      running.destroy();
    };
    // The address never changes for one mounted player (see the parent's key).
  }, [generation]);

  useEffect(() => {
    if (applied.current === quality) return;
    applied.current = quality;
    control.current?.setQuality(quality);
  }, [quality]);

  // Mute is a property of the element: Preact sets it in place, nothing reloads.
  return (
    <video
      key={generation}
      ref={video}
      class="mv-video"
      tabIndex={-1}
      aria-hidden="true"
      autoplay
      playsInline
      muted={muted}
      style={HIDDEN_MEDIA_STYLE}
    />
  );
}
