// The tile player on hls.js, or on the element's own HLS playback where hls.js can't run.
import Hls, { type HlsConfig } from 'hls.js';
import { chooseLevel, type LevelInfo } from './chooseLevel';
import { levelChoiceLine, levelSwitchLine, qualityChangeLine } from './hlsLogLines';
import { watchForStalls } from './stallWatchdog';
import type { StartTilePlayer, TilePlayerControl } from './tilePlayerFacility';

const HLS_MIME = 'application/vnd.apple.mpegurl';

export const TILE_HLS_CONFIG: Partial<HlsConfig> = {
  startLevel: 0,
  // The element is 1×1 px; capping by its size would always pick the smallest level.
  capLevelToPlayerSize: false,
  maxBufferLength: 8,
  // Live streams need nothing behind the play position; keeps memory flat over hours.
  backBufferLength: 8,
  // Some tile starts sit on a small hole between the first segments: jump holes up to half a
  // second and keep nudging a little longer than the defaults before giving up.
  maxBufferHole: 0.5,
  nudgeOffset: 0.2,
  nudgeMaxRetry: 10,
};

const ignoreRefusal = (video: HTMLVideoElement) => {
  video.play()?.catch(() => undefined);
};

const levelInfos = (hls: Hls): LevelInfo[] => hls.levels.map(({ height, bitrate }) => ({ height, bitrate }));

export const startHlsTilePlayer: StartTilePlayer = (video, address, settings) => {
  if (Hls.isSupported()) return startOnHlsJs(video, address, settings);
  if (video.canPlayType(HLS_MIME)) {
    video.src = address;
    video.muted = settings().muted;
    ignoreRefusal(video);
    const stopWatch = watchForStalls(video);
    return {
      setQuality: () => undefined,
      destroy: () => {
        stopWatch();
        video.removeAttribute('src');
        video.load();
      },
    };
  }
  return { setQuality: () => undefined, destroy: () => undefined };
};

const startOnHlsJs: StartTilePlayer = (video, address, settings) => {
  const hls = new Hls(TILE_HLS_CONFIG);
  const lock = (level: number) => {
    hls.currentLevel = level;
    hls.autoLevelCapping = level;
  };
  hls.on(Hls.Events.MANIFEST_PARSED, () => {
    const { quality, muted } = settings();
    const levels = levelInfos(hls);
    const chosen = chooseLevel(levels, quality);
    console.log(levelChoiceLine(address, levels, chosen, quality));
    lock(chosen);
    video.muted = muted;
    ignoreRefusal(video);
  });
  hls.on(Hls.Events.LEVEL_SWITCHED, (_event, { level }) => {
    console.log(levelSwitchLine(level, levelInfos(hls)[level]));
  });
  hls.loadSource(address);
  hls.attachMedia(video);
  const stopWatch = watchForStalls(video);

  const control: TilePlayerControl = {
    setQuality(quality) {
      const levels = levelInfos(hls);
      // Before the list arrives the choice at MANIFEST_PARSED reads the new quality anyway.
      if (levels.length === 0) return;
      const chosen = chooseLevel(levels, quality);
      console.log(qualityChangeLine(quality, chosen, levels[chosen]));
      lock(chosen);
    },
    destroy() {
      stopWatch();
      hls.destroy();
    },
  };
  return control;
};
