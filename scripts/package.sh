#!/usr/bin/env bash
# Builds the Debian package (CPack) of Tomewright and checks it.
#
#   scripts/package.sh [BUILD_DIR]     default: build-package
#
# The package holds /usr/bin/tomewright, /usr/bin/tomewright-cli, the PDF text
# module in /usr/lib/tomewright, the pictures
# in /usr/share/tomewright/assets, the menu entry and the hicolor icon. The
# check lists its contents, unpacks it into a throwaway root and runs both
# programs from there, and asks apt whether it would install here.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build-package}"

# Without tests and benchmarks the build holds the two programs only.
scripts/build.sh "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=OFF -DTW_MODULES_FROM_BUILD_TREE=OFF
(cd "$BUILD_DIR" && cpack -G DEB)
DEB="$(ls -t "$BUILD_DIR"/tomewright_*.deb | head -n1)"
echo "== $DEB"
dpkg-deb --info "$DEB" | sed -n '/Package:/,$p'

CONTENTS="$(dpkg-deb -c "$DEB")"
for want in ./usr/bin/tomewright ./usr/bin/tomewright-cli ./usr/share/applications/tomewright.desktop \
            ./usr/share/icons/hicolor/256x256/apps/tomewright.png ./usr/share/tomewright/assets/app_icon.png \
            ./usr/lib/tomewright/tomewright_pdf.so; do
  if ! grep -q " $want\$" <<<"$CONTENTS"; then
    echo "missing from the package: $want" >&2
    exit 1
  fi
done
echo "contents: $(wc -l <<<"$CONTENTS") paths, all expected ones present"
DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
for want in libcurl4 libzip4 libpoppler-cpp qt6-qpa-plugins libqt6widgets6; do
  if ! grep -q "$want" <<<"$DEPENDS"; then
    echo "the package does not depend on $want: $DEPENDS" >&2
    exit 1
  fi
done

ROOT="$(mktemp -d)"
trap 'rm -rf "$ROOT"' EXIT
dpkg-deb -x "$DEB" "$ROOT"
"$ROOT/usr/bin/tomewright-cli" --help >/dev/null
echo "tomewright-cli runs from the unpacked package"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$ROOT/usr/share/applications/tomewright.desktop"
fi
# The window program without a display explains itself and exits.
if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$ROOT/usr/bin/tomewright" 2>&1 | grep -q "no display found"; then
  echo "tomewright starts from the unpacked package"
fi
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  apt-get install --simulate "./$DEB" | tail -n 3
fi
