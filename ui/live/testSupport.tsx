// Stand-ins for the live viewer's outside facilities, for its view tests.
import { cleanup } from '@testing-library/preact';
import type { ComponentChildren } from 'preact';
import { afterEach, beforeEach, vi } from 'vitest';
import type { ChannelEntry } from '../api/types';
import { I18nProvider } from '../i18n/I18nProvider';
import { LiveDepsContext } from './liveDeps';
import type { Resolve } from './playbackResolver';
import type { Quality } from './quality';
import type { PlayerSettings, StartTilePlayer } from './tilePlayerFacility';

export interface FakePlayer {
  video: HTMLVideoElement;
  address: string;
  settings: () => PlayerSettings;
  qualities: Quality[];
  destroyed: boolean;
  /** Asks the tile for a new player, as a stalled one does. */
  rebuild: (why: string) => void;
  /** Says the address was refused. */
  refused: (why: string) => void;
  /** Says the element played. */
  played: () => void;
}

interface Pending {
  slug: string;
  answer: (url: string | null) => Promise<void>;
}

/** `resolver`, when given, answers in place of the hand-answered stand-in (then `pending` stays empty). */
export function fakeFacilities(resolver?: Resolve) {
  const players: FakePlayer[] = [];
  const pending: Pending[] = [];
  const startTilePlayer: StartTilePlayer = (video, address, settings, events) => {
    const player: FakePlayer = { video, address, settings, qualities: [], destroyed: false, ...events };
    players.push(player);
    return {
      setQuality: (quality) => void player.qualities.push(quality),
      destroy: () => void (player.destroyed = true),
    };
  };
  const handAnswered = (slug: string) =>
    new Promise<string | null>((done) => {
      pending.push({
        slug,
        // Resolves, then lets the view's promise callbacks run.
        answer: async (url) => {
          done(url);
          await Promise.resolve();
          await Promise.resolve();
        },
      });
    });
  const resolve = resolver ?? handAnswered;
  const live = () => players.filter((p) => !p.destroyed);
  // One value for the test's life: a new one would render every tile again.
  const deps = { resolve, startTilePlayer };
  const Wrapper = ({ children }: { children?: ComponentChildren }) => (
    <I18nProvider>
      <LiveDepsContext.Provider value={deps}>{children}</LiveDepsContext.Provider>
    </I18nProvider>
  );
  return { players, live, pending, Wrapper };
}

export const channel = (slug: string, extra: Partial<ChannelEntry> = {}): ChannelEntry => ({
  slug,
  displayName: slug.toUpperCase(),
  title: `${slug} stream`,
  viewers: 10,
  embedUrl: `https://player.kick.test/${slug}`,
  ...extra,
});

/** Portuguese texts, a quiet console (the test DOM refuses frame pages and says so), a clean DOM. */
export function withLiveTestPage(): void {
  beforeEach(() => {
    localStorage.setItem('lm_lang', 'pt');
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });
}
