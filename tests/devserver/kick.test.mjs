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
    const record = await live.json();
    assert.match(
      record.playback_url,
      new RegExp(`^${server.kickUrl}/hls/anaplays/master\\.m3u8\\?token=[\\w-]+\\.[\\w-]+\\.[\\w-]+$`),
    );
    assert.equal(record.livestream.is_live, true);
    // As Kick's: the address stays while the channel is offline; liveness is the livestream's.
    const offline = await (await kick('/api/v2/channels/diegotv')).json();
    assert.equal(offline.livestream, null);
    assert.match(offline.playback_url, /\/hls\/diegotv\/master\.m3u8\?token=/);
    assert.equal((await kick('/api/v2/channels/a%20b%2Fc')).status, 404);
    const after = (await (await kick('/_devserver/requests')).json()).channels;
    assert.equal((after.anaplays ?? 0) - (before.anaplays ?? 0), 1);
    assert.equal((after['a b/c'] ?? 0) - (before['a b/c'] ?? 0), 1);
  });
});

describe('live HLS', () => {
  test('master playlist: IVS-shaped, two variants with bandwidth and resolution at signed addresses', async () => {
    const res = await kick('/hls/anaplays/master.m3u8');
    assert.equal(res.headers.get('access-control-allow-origin'), '*');
    const text = await res.text();
    const infs = text.split('\n').filter((l) => l.startsWith('#EXT-X-STREAM-INF:'));
    assert.equal(infs.length, 2);
    for (const inf of infs) assert.match(inf, /BANDWIDTH=\d+.*RESOLUTION=\d+x\d+.*CODECS=.*FRAME-RATE=/);
    assert.match(infs[0], /x160.*VIDEO="160p30"/);
    assert.match(infs[1], /x360.*VIDEO="chunked"/);
    assert.match(text, /^#EXT-X-SESSION-DATA:DATA-ID=/m);
    assert.match(text, /^#EXT-X-MEDIA:TYPE=VIDEO,GROUP-ID="chunked",NAME="360p30 \(source\)"/m);
    const uris = text.split('\n').filter((l) => l && !l.startsWith('#'));
    for (const uri of uris) assert.match(uri, /^v\/[\w-]+\.[\w-]+\.[\w-]+\/v\d\/live\.m3u8$/);
    const variant = await kick(`/hls/anaplays/${uris[0]}`);
    assert.equal(variant.status, 200);
    const media = await variant.text();
    const segments = media.split('\n').filter((l) => l && !l.startsWith('#'));
    assert.equal(media.match(/^#EXT-X-PROGRAM-DATE-TIME:\d{4}-\d\d-\d\dT[\d:.]+Z$/gm).length, segments.length);
    assert.match(media, /^#EXT-X-DATERANGE:ID="[^"]+",CLASS="[^"]+",START-DATE="[^"]+"/m);
    assert.equal(media.match(/^#EXT-X-PREFETCH:\d+\.ts$/gm).length, 2);
    const segment = await kick(`/hls/anaplays/${uris[0].replace('live.m3u8', segments[0])}`);
    assert.equal(segment.status, 200);
    await segment.arrayBuffer();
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
    const uri = next.text
      .trim()
      .split('\n')
      .filter((l) => !l.startsWith('#'))
      .pop();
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

describe('tokens that expire, and the other shapes of real channels', () => {
  let shaped;
  before(async () => {
    shaped = await startDevserver({
      seed: true,
      tokenLifetime: 2,
      variantLifetime: 3,
      shapes:
        'anaplays=event-ended,brunolive=offline,carla_gg=zero-bandwidth+plain,shape_nc=no-codecs,shape_up=unparsable',
    });
    for (const slug of ['shape_nc', 'shape_up']) await shaped.admin('live', slug, 'on');
  });
  after(async () => shaped?.stop());
  const get = (p) => fetch(p.startsWith('https:') ? p : shaped.kickUrl + p);
  const playbackUrl = async (slug) => (await (await get(`/api/v2/channels/${slug}`)).json()).playback_url;

  test('the master, its variants and their segments answer 403 once their tokens expire', async () => {
    const master = await playbackUrl('brunolive').then(() => playbackUrl('anaplays'));
    const masterRes = await get(master);
    assert.equal(masterRes.status, 200);
    const variant = new URL(
      (await masterRes.text()).split('\n').find((l) => l.startsWith('v/')),
      master,
    ).href;
    const media = await (await get(variant)).text();
    const segment = new URL(
      media.split('\n').find((l) => /^\d+\.ts$/.test(l)),
      variant,
    ).href;
    assert.equal((await get(segment)).status, 200);
    // Token expiries are whole seconds: wait past both.
    await sleep(4100);
    for (const url of [master, variant, segment]) {
      const res = await get(url);
      assert.equal(res.status, 403, url);
      assert.deepEqual((await res.json())[0].error, 'token expired');
    }
    // A fresh answer opens the stream again; a forged token never does.
    assert.equal((await get(await playbackUrl('anaplays'))).status, 200);
    const forged = master.replace(/token=[^.]+\.([^.]+)\./, 'token=x.$1.');
    assert.equal((await get(forged)).status, 403);
    const other = (await playbackUrl('carla_gg')).replace('carla_gg', 'anaplays');
    assert.equal((await get(other)).status, 403, "another channel's token");
  });

  test('an EVENT playlist that ends while live, and grows', async () => {
    const read = async () => (await get('/hls/anaplays/v0/live.m3u8')).text();
    const first = await read();
    assert.match(first, /^#EXT-X-PLAYLIST-TYPE:EVENT$/m);
    assert.match(first, /^#EXT-X-MEDIA-SEQUENCE:0$/m);
    assert.match(first, /#EXT-X-ENDLIST\n$/);
    assert.doesNotMatch(first, /PREFETCH/);
    await sleep(2100);
    const count = (t) => t.split('\n').filter((l) => /^\d+\.ts$/.test(l)).length;
    assert.ok(count(await read()) > count(first));
  });

  test('offline on Kick though live in the club: no livestream, a 404 master', async () => {
    const record = await (await get('/api/v2/channels/brunolive')).json();
    assert.equal(record.livestream, null);
    assert.equal((await get(record.playback_url)).status, 404);
  });

  test('masters without CODECS, with BANDWIDTH=0, without IVS tags, and one that is not a playlist', async () => {
    const carla = await (await get('/hls/carla_gg/master.m3u8')).text();
    const infs = carla.split('\n').filter((l) => l.startsWith('#EXT-X-STREAM-INF:'));
    assert.equal(infs.length, 2);
    for (const inf of infs) assert.match(inf, /^#EXT-X-STREAM-INF:BANDWIDTH=0,RESOLUTION=\d+x\d+,CODECS="[^"]+"$/);
    assert.doesNotMatch(carla, /SESSION-DATA/);
    assert.doesNotMatch(await (await get('/hls/carla_gg/v0/live.m3u8')).text(), /PROGRAM-DATE-TIME/);
    const noCodecs = await (await get('/hls/shape_nc/master.m3u8')).text();
    assert.equal(
      noCodecs.match(/^#EXT-X-STREAM-INF:BANDWIDTH=[1-9]\d*,RESOLUTION=\d+x\d+,VIDEO="[^"]+",FRAME-RATE=30\.000$/gm)
        .length,
      2,
    );
    const unparsable = await get('/hls/shape_up/master.m3u8');
    assert.equal(unparsable.status, 200);
    assert.doesNotMatch(await unparsable.text(), /#EXTM3U/);
  });
});
