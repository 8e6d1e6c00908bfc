#!/usr/bin/env bash
# A short H.264/AAC clip in two variants (~160p, ~360p), 2-second segments, with a master
# playlist. The Kick stand-in loops it as a live stream. Square pixels: a scaled picture would
# otherwise keep a sample aspect ratio that players round into a height of 159. Both variants
# carry one H.264 profile and level, as a real broadcast's ladder does (a player that switches
# between them then sees no change of stream type).
set -euo pipefail
dir=build/hls-fixture
version=3  # raise when the recipe below changes, so existing fixtures are made anew
[ "$(cat "$dir/version" 2>/dev/null)" = "$version" ] && [ -s "$dir/master.m3u8" ] && [ -s "$dir/v1/index.m3u8" ] && exit 0
rm -rf "$dir.tmp"
mkdir -p "$dir.tmp"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=size=640x360:rate=25:duration=20" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
  -filter_complex "[0:v]split=2[a][b];[a]scale=284:160,setsar=1[v0];[b]scale=640:360,setsar=1[v1]" \
  -map "[v0]" -map 1:a -map "[v1]" -map 1:a \
  -c:v libx264 -preset veryfast -profile:v main -level:v 3.1 -pix_fmt yuv420p \
  -g 50 -keyint_min 50 -sc_threshold 0 \
  -b:v:0 200k -maxrate:v:0 220k -bufsize:v:0 400k \
  -b:v:1 700k -maxrate:v:1 770k -bufsize:v:1 1400k \
  -c:a aac -b:a 64k -ac 2 \
  -f hls -hls_time 2 -hls_playlist_type vod -hls_list_size 0 \
  -master_pl_name master.m3u8 -var_stream_map "v:0,a:0 v:1,a:1" \
  -hls_segment_filename "$dir.tmp/v%v/seg_%03d.ts" "$dir.tmp/v%v/index.m3u8"
echo "$version" > "$dir.tmp/version"
rm -rf "$dir"
mv "$dir.tmp" "$dir"
echo "setup: made the HLS fixture in $dir"
