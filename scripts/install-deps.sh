#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test Tomewright.
# Idempotent: packages that are already installed are skipped.
#
#   scripts/install-deps.sh          what the build and the tests need
#   scripts/install-deps.sh fuzz     and clang with libFuzzer (scripts/fuzz.sh)
#   scripts/install-deps.sh dev      and clang-format (scripts/format.sh), xdotool and
#                                    ImageMagick (scripts/real_window.sh)
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  qtkeychain-qt6-dev qt6-speech-dev gnome-keyring dbus-daemon
  libcurl4-openssl-dev ca-certificates
  libpcre2-dev libutf8proc-dev libzip-dev libexpat1-dev libpoppler-cpp-dev libpng-dev
  nlohmann-json3-dev
  libgtest-dev libgmock-dev libyaml-cpp-dev
  xvfb xauth poppler-utils python3
  fonts-noto-color-emoji fonts-dejavu-core fonts-liberation2 fonts-noto-core
)

# Optional groups, named on the command line.
for group in "$@"; do
  case "$group" in
    fuzz) PACKAGES+=(clang-14 libclang-rt-14-dev libfuzzer-14-dev llvm-14) ;;
    dev) PACKAGES+=(clang-format-14 xdotool imagemagick) ;;
    *) echo "unknown package group: $group" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
