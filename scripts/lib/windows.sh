# shellcheck shell=bash
# The Windows build's tools: Qt cross-built from Debian's own source (once per
# machine, cached as a tarball), and Wine prefixes whose COM ports lead only
# where we say.

# shellcheck disable=SC2034
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix mingw-w64-tools ninja-build cmake dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-translations-l10n libgtest-dev locales wine wine64 xvfb xdotool zstd librsvg2-bin icoutils)
WINDOWS_CACHE=${WINDOWS_CACHE:-/var/cache/cvd-operator/windows}
MINGW=x86_64-w64-mingw32
WINDOWS_TOOLCHAIN=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/platform/windows/mingw-w64.cmake

# The modules and features of Qt the program needs; everything else is off.
QT_WINDOWS_FLAGS=(-DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_sql=OFF
  -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_freetype=OFF
  -DFEATURE_fontconfig=OFF -DFEATURE_jpeg=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF
  -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF
  # Debian's source drops wintab; the windows platform plugin needs direct2d.
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON
  # Direct2D 1.1 only adds the direct2d platform plugin, which recompiles the
  # windows one; no image format plugin, PDF or document writer is loaded.
  -DFEATURE_direct2d1_1=OFF -DFEATURE_imageformatplugin=OFF -DFEATURE_pdf=OFF
  -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_textodfwriter=OFF)

# qt_windows_prefix: prints where the Qt of this source, compiler, flags and
# recipe (build_windows_qt) lives.
qt_windows_prefix() {
  local version key
  version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
  key=$( { echo "$version"; ${MINGW}-g++-posix --version | head -n 1; echo "${QT_WINDOWS_FLAGS[*]}"
    cat "$WINDOWS_TOOLCHAIN"; declare -f build_windows_qt; } | sha256sum | cut -c1-12)
  echo "/opt/cvd-operator/qt-windows-${version%%+*}-$key"
}

# qt_windows_source_version: the version of Debian's qt6-base source the
# Windows Qt was built from, as its build wrote it down.
qt_windows_source_version() {
  cat "$(qt_windows_prefix)/debian-source-version"
}

# ensure_windows_qt: unpacks the cached Qt, or builds it from Debian's source
# (about 15 minutes on two cores) and caches it. The tree is not relocatable:
# it lives at the path it was built for, and counts once its stamp
# (.complete) is there: a build or an unpacking that was stopped leaves
# nothing that a later run takes as whole, and no source tree in /var/tmp.
ensure_windows_qt() {
  local prefix tarball
  prefix=$(qt_windows_prefix)
  tarball="$WINDOWS_CACHE/$(basename "$prefix").tar.zst"
  [ -f "$prefix/.complete" ] && return 0
  mkdir -p "$(dirname "$prefix")" "$WINDOWS_CACHE"
  (
    # One maker at a time (warm-caches, and a stage that found no cache);
    # the one that waited finds the other's Qt whole.
    exec {lock}>"$WINDOWS_CACHE/.qt-windows.lock"
    flock -w 3600 "$lock" || { echo "Qt for Windows is still being made elsewhere after an hour." >&2; exit 1; }
    [ -f "$prefix/.complete" ] && exit 0
    rm -rf "$prefix"
    qt_work=$(mktemp -d /var/tmp/cvd-qt-windows.XXXXXX)
    trap 'rm -rf "$qt_work"; [ -f "$prefix/.complete" ] || rm -rf "$prefix"' EXIT
    trap 'exit 1' INT TERM
    if [ -f "$tarball" ]; then
      tar -C "$(dirname "$prefix")" --zstd -xf "$tarball" || exit 1
    else
      echo "Building Qt for Windows from Debian's source (once per machine, about 15 minutes) ..."
      build_windows_qt "$prefix" "$qt_work" || exit 1
      tar -C "$(dirname "$prefix")" --zstd -cf "$tarball.part" "$(basename "$prefix")" || exit 1
      mv "$tarball.part" "$tarball"
    fi
    touch "$prefix/.complete"
  )
}

# build_windows_qt PREFIX WORK: builds Qt from Debian's source in WORK and
# installs it in PREFIX.
build_windows_qt() {
  local prefix=$1 src=$2
  ensure_deb_src
  (cd "$src" && apt-get source -qq qt6-base >/dev/null 2>&1) ||
    { echo "Could not fetch Debian's source of qt6-base." >&2; return 1; }
  # Qt's own toolchain file names this one: it goes with the installed tree.
  mkdir -p "$prefix"
  cp "$WINDOWS_TOOLCHAIN" "$prefix/mingw-w64.cmake"
  cmake -S "$src"/qt6-base-*/ -B "$src/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${QT_WINDOWS_FLAGS[@]}" >"$src/configure.log" 2>&1 ||
    { tail -n 40 "$src/configure.log" >&2; return 1; }
  cmake --build "$src/build" -j"$(nproc)" >"$src/build.log" 2>&1 || { tail -n 40 "$src/build.log" >&2; return 1; }
  cmake --install "$src/build" >/dev/null
  dpkg-parsechangelog -l "$src"/qt6-base-*/debian/changelog -S Version >"$prefix/debian-source-version"
}

# ensure_deb_src: lets apt fetch sources from the archives it installs from.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/cvd-operator-deb-src.sources f
  [ -f "$list" ] && return 0
  for f in /etc/apt/sources.list.d/*.sources; do
    sed 's/^Types: deb$/Types: deb-src/' "$f"
    echo
  done >"$list.part"
  mv "$list.part" "$list"
  apt-get update -qq
}

# deploy_windows_runtime FOLDER: puts beside the programs in FOLDER the DLLs
# and plugins they need from Qt and MinGW, stripped.
deploy_windows_runtime() {
  local folder=$1 qt dll runtime
  qt=$(qt_windows_prefix)
  runtime=/usr/lib/gcc/$MINGW/$(${MINGW}-gcc-posix -dumpversion)
  mkdir -p "$folder/platforms" "$folder/styles"
  for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Test; do
    install -m 0644 "$qt/bin/$dll.dll" "$folder/"
  done
  install -m 0644 "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
  install -m 0644 "$qt"/plugins/styles/*.dll "$folder/styles/"
  install -m 0644 "$runtime/libstdc++-6.dll" "$runtime/libgcc_s_seh-1.dll" \
    "/usr/$MINGW/lib/libwinpthread-1.dll" "$folder/"
  find "$folder" -maxdepth 2 -name '*.dll' ! -name 'grafcet*' -exec ${MINGW}-strip --strip-unneeded {} +
}

# wine_prefix_make PREFIX TARGET...: a fresh 64-bit Wine prefix in PREFIX,
# exported as WINEPREFIX, whose COM1, COM2, ... lead to the TARGETs, and
# checked to: Wine's default maps COM1 to /dev/ttyS0, which is a real UART
# on these machines (the console), and no test may open it.
wine_prefix_make() {
  wine_prefix_use "$1"
  wineboot -i >/dev/null 2>&1
  shift
  wine_ports_set "$@"
}

# wine_prefix_use PREFIX: the prefix the next Wine programs run in.
wine_prefix_use() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# wine_ports_set TARGET...: COM1, COM2, ... of the prefix lead to the
# TARGETs, and checked to.
wine_ports_set() {
  local n=1 target ports
  ports=$(mktemp --suffix=.reg)
  printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n' >"$ports"
  for target in "$@"; do
    printf '"COM%d"="%s"\n' "$n" "$target" >>"$ports"
    n=$((n + 1))
  done
  # One Wine program for all of them: each start costs seconds under emulation.
  # Where Wine's 32-bit half is installed too (the 32-bit guest), Debian's
  # `wine` starts the 32-bit loader, whose regedit writes HKLM\Software under
  # Wow6432Node, where the ports are not read: the 64-bit loader writes them.
  local loader=/usr/lib/wine/wine64
  [ -x "$loader" ] || loader=wine
  WINELOADER=$loader "$loader" regedit /S "$ports" >/dev/null 2>&1
  rm -f "$ports"
  wineserver -w
  # Wine makes its COM links anew from the registry at each start; made here
  # as well, they lead where we said before any start (under emulation a start
  # costs most of a minute, and one that was to make them once hung).
  n=1
  for target in "$@"; do
    ln -sfn "$target" "$WINEPREFIX/dosdevices/com$n"
    n=$((n + 1))
  done
  wine_ports_checked "$@"
}

# wine_ports_checked TARGET...: the COM ports lead where we said, in the
# registry (which Wine makes its links from at each start) and in the links,
# or fails.
# It reads the prefix's files: a Wine started here would keep its desktop on
# whatever display is set now.
wine_ports_checked() {
  local n=1 target link
  for target in "$@"; do
    link=$(readlink "$WINEPREFIX/dosdevices/com$n" 2>/dev/null || true)
    if [ "$link" != "$target" ] ||
      ! sed -n '/^\[Software\\\\Wine\\\\Ports\]/,/^$/p' "$WINEPREFIX/system.reg" | grep -qxF "\"COM$n\"=\"$target\""; then
      echo "Wine's COM$n leads to '${link:-nothing}', not to $target: refusing to run anything on it." >&2
      return 1
    fi
    n=$((n + 1))
  done
}

# installer_version: the version an installer carries, debian/changelog's
# (CVD_VERSION overrides it) as the three numbers Windows Installer takes.
installer_version() {
  local version=${CVD_VERSION:-$(dpkg-parsechangelog -S Version)}
  version=${version#*:}
  version=${version%%-*}
  [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    { echo "The version $version is not the three numbers an installer carries." >&2; return 1; }
  echo "$version"
}

# sign_windows_files SIGNATURES BASE FILE...: signs each file (programs,
# DLLs, installers) in place with Authenticode, and writes its signature
# apart, as SIGNATURES/NAME.sig (NAME: the file's path below BASE), with
# which a rebuild of the same source gives the very same signed file. The
# certificate is the site's or the vendor's:
#   CVD_SIGN_PKCS12         a PKCS#12 file holding the certificate and its key,
#   CVD_SIGN_PASSWORD_FILE  the file holding its password (none if unset);
# or a PKCS#11 token:
#   CVD_SIGN_PKCS11_MODULE  the token's module (a .so),
#   CVD_SIGN_PKCS11_CERT    the certificate's PKCS#11 URI (or a PEM file),
#   CVD_SIGN_PKCS11_KEY     the key's PKCS#11 URI;
# and CVD_SIGN_TIMESTAMP_URL, an RFC 3161 time-stamp server, so that the
# signatures outlive the certificate. With CVD_SIGNATURES_FROM, a folder of
# such signatures (a release's), each file gets its signature from there
# instead (scripts/check-release). With neither, it says the files stay
# unsigned and goes on.
sign_windows_files() {
  local signatures=$1 base=$2 how=() file signature
  shift 2
  if [ -n "${CVD_SIGNATURES_FROM:-}" ]; then
    for file in "$@"; do
      signature=$CVD_SIGNATURES_FROM/${file#"$base"/}.sig
      [ -f "$signature" ] || { echo "No signature of $file in $CVD_SIGNATURES_FROM." >&2; return 1; }
      # It says "failed" for a certificate no authority of this machine
      # vouches for (a throw-away one), and attaches it all the same: what
      # the release check judges is the bytes.
      osslsigncode attach-signature -sigin "$signature" -in "$file" -out "$file.signed" >/dev/null 2>&1 || true
      [ -s "$file.signed" ] || { rm -f "$file.signed"; echo "Could not attach $signature to $file." >&2; return 1; }
      mv "$file.signed" "$file"
    done
    return 0
  fi
  if [ -n "${CVD_SIGN_PKCS12:-}" ]; then
    how=(-pkcs12 "$CVD_SIGN_PKCS12")
    [ -z "${CVD_SIGN_PASSWORD_FILE:-}" ] || how+=(-readpass "$CVD_SIGN_PASSWORD_FILE")
  elif [ -n "${CVD_SIGN_PKCS11_MODULE:-}" ]; then
    how=(-pkcs11module "$CVD_SIGN_PKCS11_MODULE" -pkcs11cert "${CVD_SIGN_PKCS11_CERT:?names the certificate}"
      -key "${CVD_SIGN_PKCS11_KEY:?names the key}")
  else
    echo "Unsigned: no certificate named (CVD_SIGN_PKCS12 or CVD_SIGN_PKCS11_MODULE); managed desks may refuse these files." >&2
    return 0
  fi
  [ -z "${CVD_SIGN_TIMESTAMP_URL:-}" ] || how+=(-ts "$CVD_SIGN_TIMESTAMP_URL")
  for file in "$@"; do
    signature=$signatures/${file#"$base"/}.sig
    mkdir -p "$(dirname "$signature")"
    osslsigncode sign "${how[@]}" -h sha256 -n "CVD Operator" -in "$file" -out "$file.signed" >/dev/null ||
      { rm -f "$file.signed"; echo "Could not sign $file." >&2; return 1; }
    mv "$file.signed" "$file"
    osslsigncode extract-signature -in "$file" -out "$signature" >/dev/null ||
      { echo "Could not write the signature of $file apart." >&2; return 1; }
  done
}

# french_desk_locale: the system locale fr_FR.UTF-8, which Wine needs to take
# LANG=fr_FR.UTF-8 as a French desk (Qt on Linux reads the variable alone).
french_desk_locale() {
  locale -a | grep -qix 'fr_FR.utf8' || localedef -i fr_FR -f UTF-8 fr_FR.UTF-8
}
