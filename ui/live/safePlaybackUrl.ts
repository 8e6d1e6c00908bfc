// Playback addresses come from the feed and from the Kick site: only https ones reach a player.
export function safePlaybackUrl(address: string | null | undefined): string | null {
  if (!address) return null;
  try {
    return new URL(address).protocol === 'https:' ? address : null;
  } catch {
    return null;
  }
}
