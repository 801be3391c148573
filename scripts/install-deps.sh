#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the demo needs; with --full
# also those of the longer checks (fuzzers, memory check, the package's checks, Wayland, the
# render farm).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  libjpeg62-turbo-dev libvorbis-dev libogg-dev libfftw3-dev
  libfreetype-dev libfontconfig-dev fonts-liberation2
  libgtk-3-dev libcli11-dev libpng-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool
  ffmpeg
  # The X core fonts that SDL's message box draws with (a bare Xvfb has none to match).
  xfonts-base
)
case "${1:-}" in
  "") ;;
  # libFuzzer and its sanitizer runtimes; the memory check; the Debian package's checkers and
  # the clean Debian system it is installed into; a headless Wayland compositor and the
  # headers for the seat module that the Wayland tests give it; the render farm test's hosts
  # (network namespaces, an OpenSSH server each, GNU parallel, rsync).
  --full) packages+=(clang libclang-rt-14-dev valgrind lintian appstream debootstrap weston
    libweston-10-dev iproute2 openssh-server openssh-client parallel rsync) ;;
  *) echo "usage: $0 [--full]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Bounded, so that an archive that stops answering fails the run instead of holding it.
apt=(-o Acquire::http::Timeout=60 -o Acquire::Retries=3)
$sudo timeout 900 apt-get "${apt[@]}" update
$sudo timeout 1800 apt-get "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
