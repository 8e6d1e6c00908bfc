// The tile player on hls.js, or on the element's own HLS playback where hls.js can't run.
import Hls, { type HlsConfig } from 'hls.js';
// The transmuxer's own script: the module builds of hls.js carry none inline, and without one
// every segment of every tile is parsed and remuxed on the page's thread.
import transmuxWorkerUrl from 'hls.js/dist/hls.worker.js?url';
import { refusalOf } from './addressRefusal';
import { chooseLevel, type LevelInfo } from './chooseLevel';
import { startEndedPlaylistsAtTheEdge } from './endedPlaylist';
import { levelChoiceLine, levelSwitchLine, qualityChangeLine } from './hlsLogLines';
import { skipRepeatedAudioInit } from './repeatedAudioInit';
import { watchForStalls } from './stallWatchdog';
import { handleStreamBreaks } from './streamBreaks';
import type { PlayerEvents, StartTilePlayer, TilePlayerControl } from './tilePlayerFacility';

const HLS_MIME = 'application/vnd.apple.mpegurl';

export const TILE_HLS_CONFIG: Partial<HlsConfig> = {
  startLevel: 0,
  // One worker transmuxes for every tile (hls.js shares it between players), off the page's thread.
  enableWorker: true,
  workerPath: transmuxWorkerUrl,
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
  // A tile shows no captions and reads no timed metadata: no text tracks on its element and no
  // cues piling up over hours of a stream that carries them (IVS dates every broadcast).
  enableWebVTT: false,
  enableIMSC1: false,
  enableCEA708Captions: false,
  enableDateRangeMetadataCues: false,
  enableEmsgMetadataCues: false,
  enableID3MetadataCues: false,
  enableInterstitialPlayback: false,
};

/** Whether hls.js can run here: asks the engine about media types. */
export const mediaEngineSupported = (): boolean => Hls.isSupported();

export interface EngineTraits {
  /** Whether a playing element takes a new picture size (a level of another height) in place. */
  switchesPictureSizeInPlace: boolean;
  /** Whether the engine drops the audio appended after the same audio init segment again. */
  dropsAudioAfterRepeatedInit: boolean;
}

// WebKitGTK's media engine stops taking media after a mid-stream change of picture size (the
// buffer stops growing, the player sits still for good), and after a repeated audio init segment
// (see repeatedAudioInit.ts); Chromium-based engines do neither.
export function engineTraits(userAgent: string): EngineTraits {
  const webKitOnly = /AppleWebKit/.test(userAgent) && !/Chrome|Chromium|Edg\//.test(userAgent);
  return { switchesPictureSizeInPlace: !webKitOnly, dropsAudioAfterRepeatedInit: webKitOnly };
}

const levelInfos = (hls: Hls): LevelInfo[] => hls.levels.map(({ height, bitrate }) => ({ height, bitrate }));

// A second of media really presented (seeks add nothing to the played ranges).
const PLAYED_S = 1;

/** Calls `played` once, when the element has presented a second of media. */
function watchForPlay(video: HTMLVideoElement, played: () => void): () => void {
  const check = () => {
    let total = 0;
    for (let i = 0; i < video.played.length; i++) total += video.played.end(i) - video.played.start(i);
    if (total < PLAYED_S) return;
    stop();
    played();
  };
  const stop = () => video.removeEventListener('timeupdate', check);
  video.addEventListener('timeupdate', check);
  return stop;
}

export function createHlsTilePlayer(traits: EngineTraits): StartTilePlayer {
  return (video, address, settings, events) => {
    // A tile wants to play from its creation, so a player that never gets as far as asking the
    // element to play is a stall too. Only a start the engine's policy refuses is left alone:
    // a new player would be refused the same way.
    let policyRefused = false;
    const play = () => {
      video.play()?.catch((error: unknown) => {
        if (error instanceof DOMException && error.name === 'NotAllowedError') policyRefused = true;
      });
    };
    const watch = () => {
      const stopStalls = watchForStalls(video, () => !policyRefused, events.rebuild);
      const stopPlay = watchForPlay(video, events.played);
      return () => {
        stopStalls();
        stopPlay();
      };
    };

    if (Hls.isSupported()) return startOnHlsJs(traits, video, address, settings, events, play, watch);
    if (video.canPlayType(HLS_MIME)) return startOnElement(video, address, settings().muted, events, play, watch);
    return { setQuality: () => undefined, destroy: () => undefined };
  };
}

/** Gives the element its source back, so its engine lets go of the stream and its buffers. */
function releaseElement(video: HTMLVideoElement) {
  video.removeAttribute('src');
  video.load();
}

function startOnElement(
  video: HTMLVideoElement,
  address: string,
  muted: boolean,
  events: PlayerEvents,
  play: () => void,
  watch: () => () => void,
): TilePlayerControl {
  video.src = address;
  video.muted = muted;
  play();
  const stopWatch = watch();
  // The element's own engine gives no status: a source it cannot load is refused.
  const onError = () => {
    if (
      video.error?.code !== MediaError.MEDIA_ERR_NETWORK &&
      video.error?.code !== MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED
    )
      return;
    stopWatch();
    events.refused('the element could not load it');
  };
  video.addEventListener('error', onError);
  return {
    setQuality: () => undefined,
    destroy: () => {
      stopWatch();
      video.removeEventListener('error', onError);
      releaseElement(video);
    },
  };
}

function startOnHlsJs(
  traits: EngineTraits,
  video: HTMLVideoElement,
  address: string,
  settings: () => { quality: Parameters<typeof chooseLevel>[1]; muted: boolean },
  events: PlayerEvents,
  play: () => void,
  watch: () => () => void,
): TilePlayerControl {
  const { rebuild } = events;
  const hls = new Hls(TILE_HLS_CONFIG);
  if (traits.dropsAudioAfterRepeatedInit) skipRepeatedAudioInit(hls);
  const lock = (level: number) => {
    if (level < 0 && !traits.switchesPictureSizeInPlace) {
      // Adaptive from the next segment on. Setting the current level is an immediate switch:
      // it empties the buffer and loads again over the position playing, and WebKit's engine
      // can sit still for good after that.
      hls.loadLevel = -1;
      hls.autoLevelCapping = -1;
      return;
    }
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
  startEndedPlaylistsAtTheEdge(hls);
  let refused = false;
  hls.on(Hls.Events.ERROR, (_event, error) => {
    const why = refused ? null : refusalOf(error);
    if (why === null) return;
    refused = true;
    stopWatch();
    hls.stopLoad();
    events.refused(why);
  });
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
      lock(chosen);
    },
    destroy() {
      stopWatch();
      stopBreaks();
      hls.destroy();
      releaseElement(video);
    },
  };
}

export const startHlsTilePlayer: StartTilePlayer = createHlsTilePlayer(
  engineTraits(typeof navigator === 'undefined' ? '' : navigator.userAgent),
);
