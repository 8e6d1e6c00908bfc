#!/usr/bin/env bash
# The Debian package as a member gets it: built from a release build pointed at the local
# servers (packaging/linux/package.sh --local-servers), checked with dpkg-deb, lintian,
# desktop-file-validate and appstreamcli, installed with apt-get, run from the PATH under
# Xvfb until the sign-in screen shows and through the update path with a stand-in package
# installer (packaging/linux/tests), removed with apt-get, and checked to leave nothing but
# the member's data folder.
#
# It installs into this machine, so it needs root (or sudo without a password); elsewhere it
# is skipped. For the run, the development certificate is trusted system-wide, as a release
# build trusts only the system's certificates; it is taken out again at the end.
# LUMORA_PACKAGE_TESTS=0 skips it.
set -euo pipefail
. "$(dirname "$0")/lib/skip.sh"
cd "$(dirname "$0")/../.."
started=$SECONDS

[ "${LUMORA_PACKAGE_TESTS:-1}" != 0 ] || skip_layer "LUMORA_PACKAGE_TESTS=0"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  skip_layer "installing the package needs root or sudo without a password"
fi
fail() {
  echo "package: $*" >&2
  exit 1
}

deb="$(packaging/linux/package.sh --local-servers | tail -n 1)"
out="$(dirname "$deb")/package-test"
rm -rf "$out"
mkdir -p "$out"
echo "package: built $deb"

# What it holds: one program on the PATH, the modules its web processes load, and its desktop
# files, all owned by root.
contents="$(dpkg-deb --contents "$deb")"
for path in ./usr/bin/lumora ./usr/lib/lumora/web-extensions/lumora-frame-guard.so \
  ./usr/lib/lumora/web-extensions/lumora-media.so \
  ./usr/lib/lumora/web-extensions/gstreamer/libgstlumoradecoders.so \
  ./usr/share/applications/lumora.desktop \
  ./usr/share/metainfo/desktop.lumora.Lumora.metainfo.xml \
  ./usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/lumora.png \
  ./usr/share/man/man1/lumora.1.gz ./usr/share/doc/lumora/copyright ./usr/share/doc/lumora/changelog.gz; do
  grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done
grep -q '^-rwxr-xr-x root/root .* ./usr/bin/lumora$' <<<"$contents" || fail "/usr/bin/lumora is not root's 0755"
if grep -v ' root/root ' <<<"$contents" | grep -q .; then fail "files not owned by root"; fi
depends="$(dpkg-deb --field "$deb" Depends)"
for dep in libwebkit2gtk-4.1-0 gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav; do
  grep -q "\\b$dep\\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# lintian, info tags included: every tag it gives must be one explained in lintian-accepted.txt.
lintian --no-cfg --display-info "$deb" 2>/dev/null | grep '^[EWI]: ' >"$out/lintian.txt" || true
unexplained="$(grep -vE "^[EWI]: lumora[^:]*: ($(grep -o '^[a-z0-9-]\+' packaging/linux/lintian-accepted.txt | paste -sd '|')) " "$out/lintian.txt" || true)"
[ -z "$unexplained" ] || fail "lintian: $unexplained"
[ ! -s "$out/lintian.txt" ] || echo "package: lintian tags explained in lintian-accepted.txt: $(cut -d' ' -f3 "$out/lintian.txt" | sort -u | paste -sd ' ')"

tree="$out/tree"
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/lumora.desktop"
appstreamcli validate --no-net --pedantic "$tree/usr/share/metainfo/desktop.lumora.Lumora.metainfo.xml"

# The release build trusts the system's certificates only.
ca=/usr/local/share/ca-certificates/lumora-dev-servers.crt
home="$(mktemp -d)"
cleanup() {
  "${sudo[@]}" rm -f "$ca"
  "${sudo[@]}" update-ca-certificates --fresh >/dev/null 2>&1 || true
  if dpkg-query -W -f='${Status}' lumora 2>/dev/null | grep -q installed; then
    "${sudo[@]}" apt-get remove -y -qq lumora >/dev/null 2>&1 || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT
"${sudo[@]}" install -m 644 build/dev-cert/cert.pem "$ca"
"${sudo[@]}" update-ca-certificates >/dev/null 2>&1

export DEBIAN_FRONTEND=noninteractive
if dpkg-query -W -f='${Status}' lumora 2>/dev/null | grep -q installed; then
  "${sudo[@]}" apt-get remove -y -qq lumora >/dev/null
fi
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "$(realpath "$deb")" >"$out/apt-install.txt" 2>&1 ||
  fail "apt-get install: $(cat "$out/apt-install.txt")"

# Run as the member: a home of its own, which keeps the data folder.
LUMORA_PACKAGE_HOME="$home" LUMORA_PACKAGE_OUT="$(realpath "$out")" \
  node --test --test-concurrency=1 packaging/linux/tests/installed.test.mjs

"${sudo[@]}" apt-get remove -y -qq lumora >"$out/apt-remove.txt" 2>&1 || fail "apt-get remove: $(cat "$out/apt-remove.txt")"
status="$(dpkg-query -W -f='${db:Status-Abbrev}' lumora 2>/dev/null || true)"
case "$status" in "" | un* | pn*) ;; *) fail "after apt-get remove, lumora is still '$status'" ;; esac
# Every file and folder of its own is gone; folders it shares with others stay.
left=()
while read -r path; do
  [ -e "/$path" ] || continue
  [ -d "/$path" ] && [ -n "$(dpkg -S "/$path" 2>/dev/null)" ] && continue
  left+=("/$path")
done < <(sed -n 's|^[^ ]*  *[^ ]*  *[^ ]*  *[^ ]*  *[^ ]*  *\./\(.\+\)$|\1|p' <<<"$contents" | sed 's|/$||')
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
[ -d "$home/.local/share/lumora.desktop" ] || fail "the member's data folder went with the package"
echo "package: installed, run, updated and removed; the member's data folder stays ($((SECONDS - started)) s)"
