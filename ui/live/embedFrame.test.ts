import { describe, expect, it } from 'vitest';
import { embedSrc, safeEmbedUrl } from './embedFrame';
import { safePlaybackUrl } from './safePlaybackUrl';

describe('embed frame address', () => {
  it.each([
    ['https://player.kick.test/a', true, 'https://player.kick.test/a?autoplay=true&muted=true'],
    ['https://player.kick.test/a', false, 'https://player.kick.test/a?autoplay=true&muted=false'],
    // A query of its own is kept and joined, not broken by a second "?".
    ['https://player.kick.test/a?t=5', true, 'https://player.kick.test/a?t=5&autoplay=true&muted=true'],
    // The fragment stays last, where it belongs; before, the parameters ended up inside it.
    ['https://player.kick.test/a#live', false, 'https://player.kick.test/a?autoplay=true&muted=false#live'],
    ['https://player.kick.test/a?t=5#x', true, 'https://player.kick.test/a?t=5&autoplay=true&muted=true#x'],
    // The address's own values for the two parameters give way to the tile's.
    ['https://player.kick.test/a?muted=false&autoplay=0', true, 'https://player.kick.test/a?muted=true&autoplay=true'],
    ['https://player.kick.test/a b', true, 'https://player.kick.test/a%20b?autoplay=true&muted=true'],
  ])('%s muted=%s → %s', (embedUrl, muted, expected) => {
    expect(embedSrc(embedUrl, muted)).toBe(expected);
  });

  it.each([
    'javascript:alert(1)',
    'data:text/html,x',
    'lumora://app/',
    'file:///etc/passwd',
    'http://192.168.1.1/cgi-bin/reboot?confirm=1',
    'not a url',
    '',
    null,
  ])('embeds no %j', (embedUrl) => {
    expect(safeEmbedUrl(embedUrl)).toBeNull();
  });
});

describe('playback address', () => {
  it.each([
    ['https://cdn.kick.test/a/master.m3u8', 'https://cdn.kick.test/a/master.m3u8'],
    ['HTTPS://cdn.kick.test/a.m3u8', 'HTTPS://cdn.kick.test/a.m3u8'],
    ['http://cdn.kick.test/a.m3u8', null],
    ['javascript:alert(1)', null],
    ['data:application/vnd.apple.mpegurl,#EXTM3U', null],
    ['blob:https://cdn.kick.test/1', null],
    ['lumora://app/index.html', null],
    ['/relative.m3u8', null],
    ['', null],
    [null, null],
    [undefined, null],
  ])('%j plays as %j', (address, expected) => {
    expect(safePlaybackUrl(address)).toBe(expected);
  });
});
