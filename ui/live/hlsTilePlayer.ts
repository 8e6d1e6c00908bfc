// The tile player on hls.js, or on the element's own HLS playback where hls.js can't run.
import Hls, { type HlsConfig } from 'hls.js';
import { chooseLevel, type LevelInfo } from './chooseLevel';
import { levelChoiceLine, levelSwitchLine, qualityChangeLine } from './hlsLogLines';
import { watchForStalls } from './stallWatchdog';
import { handleStreamBreaks } from './streamBreaks';
import type { StartTilePlayer, TilePlayerControl } from './tilePlayerFacility';

const HLS_MIME = 'application/vnd.apple.mpegurl';

export const TILE_HLS_CONFIG: Partial<HlsConfig> = {
  startLevel: 0,
  // The element is 1×1 px; capping by its size would always pick the smallest level.
  capLevelToPlayerSize: false,
  maxBufferLength: 8,
  // hls.js may stretch the forward buffer up to this while bandwidth allows; a tile never needs
  // more than its 8 s.
  maxMaxBufferLength: 8,
  // A live tile never goes back: what it played is released at once (hls.js keeps one target
  // duration behind the play position).
  backBufferLength: 0,
  // Some tile starts sit on a small hole between the first segments: jump holes up to half a
  // second and keep nudging a little longer than the defaults before giving up.
  maxBufferHole: 0.5,
  nudgeOffset: 0.2,
  nudgeMaxRetry: 10,
};

/** Whether hls.js can run here: asks the engine about media types. */
export const mediaEngineSupported = (): boolean => Hls.isSupported();

export interface EngineTraits {
  /** Whether a playing element takes a new picture size (a level of another height) in place. */
  switchesPictureSizeInPlace: boolean;
}

// WebKitGTK's media engine stops taking media after a mid-stream change of picture size (the
// buffer stops growing, the player sits still for good); Chromium-based engines switch.
export function engineTraits(userAgent: string): EngineTraits {
  const webKitOnly = /AppleWebKit/.test(userAgent) && !/Chrome|Chromium|Edg\//.test(userAgent);
  return { switchesPictureSizeInPlace: !webKitOnly };
}

const levelInfos = (hls: Hls): LevelInfo[] => hls.levels.map(({ height, bitrate }) => ({ height, bitrate }));

export function createHlsTilePlayer(traits: EngineTraits): StartTilePlayer {
  return (video, address, settings, rebuild) => {
    // A tile wants to play from its creation, so a player that never gets as far as asking the
    // element to play is a stall too. Only a start the engine's policy refuses is left alone:
    // a new player would be refused the same way.
    let refused = false;
    const play = () => {
      video.play()?.catch((error: unknown) => {
        if (error instanceof DOMException && error.name === 'NotAllowedError') refused = true;
      });
    };
    const watch = () => watchForStalls(video, () => !refused, rebuild);

    if (Hls.isSupported()) return startOnHlsJs(traits, video, address, settings, rebuild, play, watch);
    if (video.canPlayType(HLS_MIME)) {
      video.src = address;
      video.muted = settings().muted;
      play();
      const stopWatch = watch();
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
}

function startOnHlsJs(
  traits: EngineTraits,
  video: HTMLVideoElement,
  address: string,
  settings: () => { quality: Parameters<typeof chooseLevel>[1]; muted: boolean },
  rebuild: (why: string) => void,
  play: () => void,
  watch: () => () => void,
): TilePlayerControl {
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
    play();
  });
  hls.on(Hls.Events.LEVEL_SWITCHED, (_event, { level }) => {
    console.log(levelSwitchLine(level, levelInfos(hls)[level]));
  });
  const stopBreaks = handleStreamBreaks(hls, video, rebuild);
  hls.loadSource(address);
  hls.attachMedia(video);
  const stopWatch = watch();

  return {
    setQuality(quality) {
      const levels = levelInfos(hls);
      // Before the list arrives the choice at MANIFEST_PARSED reads the new quality anyway.
      if (levels.length === 0) return;
      const chosen = chooseLevel(levels, quality);
      console.log(qualityChangeLine(quality, chosen, levels[chosen]));
      const playingHeight = levels[hls.currentLevel]?.height;
      const newHeight = levels[chosen]?.height;
      if (
        !traits.switchesPictureSizeInPlace &&
        chosen >= 0 &&
        playingHeight !== undefined &&
        newHeight !== playingHeight
      ) {
        // A new player starts on the chosen level (read from the settings at its list).
        rebuild(`quality ${quality}`);
        return;
      }
      if (chosen < 0 && !traits.switchesPictureSizeInPlace) {
        // Adaptive from the next segment on. Setting the current level empties the buffer at
        // once, and WebKit's engine can sit still for good after that under a just-started player.
        hls.loadLevel = -1;
        hls.autoLevelCapping = -1;
        return;
      }
      lock(chosen);
    },
    destroy() {
      stopWatch();
      stopBreaks();
      hls.destroy();
    },
  };
}

export const startHlsTilePlayer: StartTilePlayer = createHlsTilePlayer(
  engineTraits(typeof navigator === 'undefined' ? '' : navigator.userAgent),
);
