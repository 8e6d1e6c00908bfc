// One stream in one hidden video element. Its parent keys it by address and reload counter,
// so a mounted TilePlayer plays one address for its whole life. When the player asks to be
// rebuilt (a stall, or a quality change the engine can't make in place), it is rebuilt on
// a new element; players that never start are rebuilt with a growing wait between them.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { HIDDEN_MEDIA_STYLE } from './hiddenMedia';
import { rebuildLine } from './hlsLogLines';
import { useLiveDeps } from './liveDeps';
import type { Quality } from './quality';
import { NOT_STARTED, rebuildDelayMs } from './stallWatchdog';
import type { PlayerSettings, TilePlayerControl } from './tilePlayerFacility';

export interface TilePlayerProps {
  address: string;
  muted: boolean;
  quality: Quality;
}

export function TilePlayer({ address, muted, quality }: TilePlayerProps) {
  const { startTilePlayer } = useLiveDeps();
  const video = useRef<HTMLVideoElement>(null);
  const settings = useRef<PlayerSettings>({ quality, muted });
  settings.current = { quality, muted };
  const control = useRef<TilePlayerControl | null>(null);
  const applied = useRef(quality);
  const [generation, setGeneration] = useState(0);

  // A player asks for its rebuild once; asks from a player already replaced are ignored.
  const guard = useLatestGuard();

  // Players in a row that never started; the next rebuild waits longer each time.
  const failed = useRef(0);

  useEffect(() => {
    const ticket = guard.begin();
    let waiting: ReturnType<typeof setTimeout> | undefined;
    const rebuild = (why: string) => {
      if (!guard.isCurrent(ticket)) return;
      guard.invalidate();
      console.log(rebuildLine(why));
      const delay = why === NOT_STARTED ? rebuildDelayMs(failed.current++) : ((failed.current = 0), 0);
      if (delay === 0) setGeneration((g) => g + 1);
      else waiting = setTimeout(() => setGeneration((g) => g + 1), delay);
    };
    const running = startTilePlayer(video.current!, address, () => settings.current, rebuild);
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
