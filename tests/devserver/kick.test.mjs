// The Kick stand-in: channel API, request counts, live HLS, embed and channel pages.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startDevserver } from '../support/devserver.mjs';

let server;
before(async () => {
  server = await startDevserver({ seed: true });
});
after(async () => server?.stop());

const kick = (p, init) => fetch(server.kickUrl + p, init);

describe('channel API', () => {
  test('live, offline and unknown channels; counted per decoded slug', async () => {
    const before = (await (await kick('/_devserver/requests')).json()).channels;
    const live = await kick('/api/v2/channels/anaplays', {
      headers: { Accept: 'application/json' },
    });
    assert.equal(live.status, 200);
    assert.equal(live.headers.get('access-control-allow-origin'), '*');
    assert.equal((await live.json()).playback_url, `${server.kickUrl}/hls/anaplays/master.m3u8`);
    const offline = await (await kick('/api/v2/channels/diegotv')).json();
    assert.equal(offline.playback_url, null);
    assert.equal((await kick('/api/v2/channels/a%20b%2Fc')).status, 404);
    const after = (await (await kick('/_devserver/requests')).json()).channels;
    assert.equal((after.anaplays ?? 0) - (before.anaplays ?? 0), 1);
    assert.equal((after['a b/c'] ?? 0) - (before['a b/c'] ?? 0), 1);
  });
});

describe('live HLS', () => {
  test('master playlist lists two variants with bandwidth and resolution', async () => {
    const res = await kick('/hls/anaplays/master.m3u8');
    assert.equal(res.headers.get('access-control-allow-origin'), '*');
    const text = await res.text();
    const infs = text.split('\n').filter((l) => l.startsWith('#EXT-X-STREAM-INF:'));
    assert.equal(infs.length, 2);
    for (const inf of infs) assert.match(inf, /BANDWIDTH=\d+.*RESOLUTION=\d+x\d+/);
    assert.match(infs[0], /x160/);
    assert.match(infs[1], /x360/);
  });

  test('the media playlist slides with time, never ends, and its segments are MPEG-TS', async () => {
    const read = async () => {
      const text = await (await kick('/hls/anaplays/v0/live.m3u8')).text();
      return { text, seq: Number(/#EXT-X-MEDIA-SEQUENCE:(\d+)/.exec(text)[1]) };
    };
    const first = await read();
    assert.doesNotMatch(first.text, /ENDLIST/);
    assert.match(first.text, /#EXT-X-TARGETDURATION:2/);
    let next = first;
    while (next.seq === first.seq) {
      await sleep(250);
      next = await read();
    }
    assert.equal(next.seq, first.seq + 1);
    const uri = next.text.trim().split('\n').pop();
    const served = async () => (await (await kick('/_devserver/requests')).json()).segments.anaplays ?? 0;
    const servedBefore = await served();
    const seg = new Uint8Array(await (await kick(`/hls/anaplays/v0/${uri}`)).arrayBuffer());
    assert.ok(seg.length > 1000);
    assert.equal(seg[0], 0x47, 'TS sync byte');
    assert.equal(await served(), servedBefore + 1, 'each segment served is counted for its channel');
  });

  test('offline and unknown channels have no stream', async () => {
    assert.equal((await kick('/hls/diegotv/master.m3u8')).status, 404);
    assert.equal((await kick('/hls/nobody/v0/live.m3u8')).status, 404);
    assert.equal((await kick('/hls/anaplays/v9/live.m3u8')).status, 404);
  });
});

describe('pages', () => {
  test('embed page takes the player parameters, channel page and avatar exist', async () => {
    const embed = await kick('/embed/anaplays?autoplay=true&muted=false');
    assert.equal(embed.status, 200);
    assert.equal(embed.headers.get('x-frame-options'), null, 'the embed must be frameable');
    const html = await embed.text();
    assert.match(html, /<video[^>]+master\.m3u8/);
    assert.doesNotMatch(html, / muted/);
    assert.match(await (await kick('/embed/anaplays?autoplay=true&muted=true')).text(), / muted/);
    assert.equal((await kick('/anaplays')).status, 200);
    assert.equal((await kick('/nobody_here')).status, 404);
    assert.match(await (await kick('/avatars/anaplays.svg')).text(), /^<svg/);
  });

  test('the sign-in page escapes what it echoes and refuses framing', async () => {
    const res = await kick(`/oauth/authorize?state=${encodeURIComponent('"><script>x</script>')}`);
    assert.equal(res.headers.get('x-frame-options'), 'DENY');
    const html = await res.text();
    assert.doesNotMatch(html, /<script>x/);
    assert.match(html, /&quot;&gt;&lt;script&gt;/);
  });
});
