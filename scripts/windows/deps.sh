#!/usr/bin/env bash
# The Windows program's libraries, built with mingw-w64 from Debian's source packages (fetched
# with `apt-get source` through a private apt state, so the machine's own sources stay as they
# are), plus the WebView2 SDK from NuGet. Everything lands in one static prefix, kept in a
# per-user cache outside the work tree and keyed by a hash of this recipe: a fresh clone (CI)
# reuses it, and a changed recipe builds a new one. build/windows-deps links to the prefix.
#
# LUMORA_WINDOWS_CACHE overrides the cache folder.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Pinned: the source versions of this Debian release, and one WebView2 SDK.
curl_v=7.88.1-10+deb12u15
sodium_v=1.0.18-1+deb12u1
brotli_v=1.0.9-2
libzip_v=1.7.3-1
json_v=3.11.2-2
webview2_v=1.0.2903.40

triple=x86_64-w64-mingw32
recipe=$(cat scripts/windows/deps.sh cmake/mingw-w64-x86_64.cmake | sha256sum | cut -c1-16)
cache=${LUMORA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumora/windows-deps}
prefix=$cache/$recipe
mkdir -p build
if [ -f "$prefix/.complete" ]; then
  ln -sfn "$prefix" build/windows-deps
  exit 0
fi

started=$(date +%s)
echo "setup: building the Windows libraries into $prefix (once per recipe)"
work=$cache/work-$recipe
rm -rf "$work" "$prefix"
mkdir -p "$work/src" "$prefix"
jobs=(-j2)
nice_run() { nice -n 10 "$@"; }

# Debian source packages through a private apt state (deb-src of the machine's own archive).
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1 >"$apt_dir/mirror"
mirror=$(cat "$apt_dir/mirror")
mirror=${mirror:-http://deb.debian.org/debian}
security=${mirror%/debian}/debian-security
cat >"$apt_dir/sources.list" <<EOF
deb-src $mirror bookworm main
deb-src $mirror bookworm-updates main
deb-src $security bookworm-security main
EOF
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update -qq
(cd "$work/src" && apt-get "${apt_opts[@]}" source -qq --download-only \
  "curl=$curl_v" "libsodium=$sodium_v" "brotli=$brotli_v" "libzip=$libzip_v" \
  "nlohmann-json3=$json_v" >/dev/null)
unpack() {  # unpack <source package> <dir>
  local dsc
  dsc=$(ls "$work/src/$1"_*.dsc | head -1)
  dpkg-source --no-check -x "$dsc" "$work/src/$2" >/dev/null
}
unpack curl curl
unpack libsodium libsodium
unpack brotli brotli
unpack libzip libzip
unpack nlohmann-json3 json

cmake_cross=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
  -DLUMORA_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_PREFIX_PATH="$prefix")
cmake_build() {  # cmake_build <source dir> <cmake options...>
  local src=$1 out=$work/build-$(basename "$1")
  shift
  local log=$work/$(basename "$src").log
  { cmake -S "$src" -B "$out" -G "Unix Makefiles" "${cmake_cross[@]}" "$@" &&
    nice_run cmake --build "$out" "${jobs[@]}" && cmake --install "$out"; } >"$log" 2>&1 || {
    tail -20 "$log"
    exit 1
  }
}

# zlib: Debian's mingw build, copied in so the prefix is complete on its own.
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
cp /usr/$triple/include/zlib.h /usr/$triple/include/zconf.h "$prefix/include/"
cp /usr/$triple/lib/libz.a "$prefix/lib/"
cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
EOF

echo "setup:   nlohmann/json (headers)"
cmake_build "$work/src/json" -DJSON_BuildTests=OFF -DJSON_Install=ON

echo "setup:   brotli"
cmake_build "$work/src/brotli" -DBROTLI_DISABLE_TESTS=ON
# Link the static archives under the plain names and drop the DLL import libraries.
for lib in brotlicommon brotlidec brotlienc; do
  rm -f "$prefix/lib/lib$lib.dll.a" "$prefix/bin/lib$lib.dll"
  cp "$prefix/lib/lib$lib-static.a" "$prefix/lib/lib$lib.a"
done

echo "setup:   libsodium"
# Debian's source carries no generated configure script.
(cd "$work/src/libsodium" && autoreconf -fi >"$work/libsodium.log" 2>&1 &&
  nice_run ./configure --host=$triple --prefix="$prefix" --disable-shared --enable-static \
    --disable-dependency-tracking >>"$work/libsodium.log" 2>&1 &&
  nice_run make "${jobs[@]}" >>"$work/libsodium.log" 2>&1 &&
  make install >>"$work/libsodium.log" 2>&1) || {
  tail -20 "$work/libsodium.log"
  exit 1
}

echo "setup:   libzip"
cmake_build "$work/src/libzip" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_GNUTLS=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
  -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_DOC=OFF

echo "setup:   libcurl (Schannel)"
cmake_build "$work/src/curl" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
  -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_ZLIB=ON -DCURL_BROTLI=OFF \
  -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF \
  -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none

echo "setup:   GoogleTest"
cmake_build /usr/src/googletest

# Static prefix: pkg-config's private libraries become public ones, and the headers learn
# that they are linked statically.
for pc in "$prefix"/lib/pkgconfig/*.pc; do
  private=$(sed -n 's/^Libs.private: *//p' "$pc")
  requires=$(sed -n 's/^Requires.private: *//p' "$pc")
  sed -i -e '/^Libs.private:/d' -e '/^Requires.private:/d' "$pc"
  [ -n "$private" ] && sed -i "s|^Libs:.*|& $private|" "$pc"
  [ -n "$requires" ] && { grep -q '^Requires:' "$pc" && sed -i "s|^Requires:.*|&, $requires|" "$pc" || echo "Requires: $requires" >>"$pc"; }
done
sed -i 's|^Cflags:.*|& -DCURL_STATICLIB|' "$prefix/lib/pkgconfig/libcurl.pc"
sed -i 's|^Cflags:.*|& -DSODIUM_STATIC|' "$prefix/lib/pkgconfig/libsodium.pc"
sed -i 's|^Cflags:.*|& -DZIP_STATIC|' "$prefix/lib/pkgconfig/libzip.pc"

echo "setup:   WebView2 SDK $webview2_v (NuGet)"
sdk_proj=$work/webview2
mkdir -p "$sdk_proj"
cat >"$sdk_proj/fetch.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageDownload Include="Microsoft.Web.WebView2" Version="[$webview2_v]" /></ItemGroup>
</Project>
EOF
DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
  dotnet restore "$sdk_proj/fetch.csproj" --packages "$sdk_proj/packages" >/dev/null
sdk=$sdk_proj/packages/microsoft.web.webview2/$webview2_v
mkdir -p "$prefix/webview2"
cp -r "$sdk/build/native/include" "$prefix/webview2/"
cp "$sdk/build/native/x64/WebView2LoaderStatic.lib" "$sdk/build/native/x64/WebView2Loader.dll" \
  "$prefix/webview2/"
cp "$sdk/LICENSE.txt" "$prefix/webview2/" 2>/dev/null || true
echo "$webview2_v" >"$prefix/webview2/version"

rm -rf "$work"
echo "$recipe" >"$prefix/.complete"
ln -sfn "$prefix" build/windows-deps
echo "setup: Windows libraries built in $(($(date +%s) - started)) s"
