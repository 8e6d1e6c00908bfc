// One stream in one hidden video element. Its parent keys it by address and reload counter,
// so a mounted TilePlayer plays one address for its whole life.
import { useEffect, useRef } from 'preact/hooks';
import { HIDDEN_MEDIA_STYLE } from './hiddenMedia';
import { useLiveDeps } from './liveDeps';
import type { Quality } from './quality';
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

  useEffect(() => {
    const running = startTilePlayer(video.current!, address, () => settings.current);
    control.current = running;
    return () => {
      control.current = null;
      running.destroy();
    };
    // The address never changes for one mounted player (see the parent's key).
  }, []);

  useEffect(() => {
    if (applied.current === quality) return;
    applied.current = quality;
    control.current?.setQuality(quality);
  }, [quality]);

  // Mute is a property of the element: Preact sets it in place, nothing reloads.
  return <video ref={video} class="mv-video" autoplay playsInline muted={muted} style={HIDDEN_MEDIA_STYLE} />;
}
