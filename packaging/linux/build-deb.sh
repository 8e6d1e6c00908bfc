#!/usr/bin/env bash
# Builds the Debian package from a built tree's `lumora`:
#
#   packaging/linux/build-deb.sh BUILD_DIR [--debian-version-suffix S] [--note TEXT]
#
# writes BUILD_DIR/lumora_<version><S>_amd64.deb (the build's version, then S) and prints
# its path. The program is /usr/bin/lumora (the page and the icon are compiled in) and the
# modules WebKit loads into its web processes (/usr/lib/lumora/web-extensions: the frame guard,
# the media module and the GStreamer tracer it points the players at), with its desktop
# entry, hicolor icons drawn from icons/icon.png, AppStream metainfo, manual
# page, copyright and changelog. Dependencies: the shared libraries dpkg-shlibdeps finds in
# the binary, and the GStreamer plugins WebKit's players need for HLS (H.264/AAC decoders from
# libav; h264parse and the HLS pieces from bad).
set -euo pipefail
umask 022
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

build="${1:?usage: build-deb.sh BUILD_DIR [--debian-version-suffix S] [--note TEXT]}"
shift
build="$(cd "$build" && pwd)"
suffix="" note=""
while [ $# -gt 0 ]; do
  case "$1" in
    --debian-version-suffix) suffix="$2"; shift 2 ;;
    --note) note="$2"; shift 2 ;;
    *) echo "build-deb: unknown option $1" >&2; exit 2 ;;
  esac
done

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version="$(cache_value CMAKE_PROJECT_VERSION)"
club_url="$(cache_value LUMORA_CLUB_URL)"
kind="$(cache_value LUMORA_INSTALLER_KIND)"
[ -n "$version" ] && [ -n "$club_url" ] || { echo "build-deb: $build is not a configured build tree" >&2; exit 1; }
[ "$kind" = deb ] || { echo "build-deb: $build is not stamped for the package (LUMORA_INSTALLER_KIND=$kind)" >&2; exit 1; }
[ -x "$build/lumora" ] || { echo "build-deb: $build/lumora is not built" >&2; exit 1; }
# The web-process modules, as paths under web-extensions.
modules=(lumora-frame-guard.so lumora-media.so gstreamer/libgstlumoradecoders.so)
for module in "${modules[@]}"; do
  [ -f "$build/web-extensions/$module" ] || { echo "build-deb: $build/web-extensions/$module is not built" >&2; exit 1; }
done
debian_version="$version$suffix"
# The date of the sources' last change, so the same sources give the same package.
date_epoch="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}"
release_date="$(date -u -d "@$date_epoch" +%F)"
maintainer="The Lumora developers <maintainers@lumora.invalid>"

stage="$build/deb-root"
rm -rf "$stage"
mkdir -p "$stage/DEBIAN"
share="$stage/usr/share"

install -D -m 755 "$build/lumora" "$stage/usr/bin/lumora"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/lumora"
shlib_args=(-e"$stage/usr/bin/lumora")
for module in "${modules[@]}"; do
  installed="$stage/usr/lib/lumora/web-extensions/$module"
  install -D -m 644 "$build/web-extensions/$module" "$installed"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$installed"
  shlib_args+=(-e"$installed")
done

install -D -m 644 "$here/lumora.desktop" "$share/applications/lumora.desktop"
for size in 16 22 24 32 48 64 128 256; do
  dir="$share/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  convert "$root/icons/icon.png" -resize "${size}x${size}" -depth 8 -strip \
    -define png:color-type=6 "$dir/lumora.png"
done

mkdir -p "$share/metainfo"
sed -e "s|@VERSION@|$version|" -e "s|@DATE@|$release_date|" \
  -e "s|@SCREENSHOT_BASE@|$club_url/releases|" \
  "$here/lumora.metainfo.xml.in" >"$share/metainfo/desktop.lumora.Lumora.metainfo.xml"

mkdir -p "$share/man/man1" "$share/doc/lumora"
gzip -9n <"$here/lumora.1" >"$share/man/man1/lumora.1.gz"
install -m 644 "$here/copyright" "$share/doc/lumora/copyright"
{
  echo "lumora ($debian_version) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$date_epoch")"
} | gzip -9n >"$share/doc/lumora/changelog.gz"

# dpkg-shlibdeps reads the package's name from a debian/control beside it.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/debian"
printf 'Source: lumora\n\nPackage: lumora\nArchitecture: amd64\n' >"$scratch/debian/control"
shlibs="$(cd "$scratch" && dpkg-shlibdeps -O "${shlib_args[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$shlibs" ] || { echo "build-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
depends="$shlibs, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav"

installed_size="$(du -sk --apparent-size "$stage/usr" | cut -f1)"
sed -e "s|@DEBIAN_VERSION@|$debian_version|" -e "s|@INSTALLED_SIZE@|$installed_size|" \
  -e "s|@DEPENDS@|$depends|" "$here/control.in" >"$stage/DEBIAN/control"
# A last paragraph of the description, as free text.
[ -z "$note" ] || printf ' .\n%s\n' "$(fold -s -w 72 <<<"$note" | sed 's/ *$//; s/^/ /')" >>"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$date_epoch" {} +

deb="$build/lumora_${debian_version}_amd64.deb"
SOURCE_DATE_EPOCH="$date_epoch" dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
