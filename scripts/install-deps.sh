#!/usr/bin/env bash
# Installs every system package the build, the program and the tests need (Debian 12).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

PKGS=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev git python3
  # program
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  nlohmann-json3-dev libre2-dev libicu-dev libzip-dev libqpdf-dev libmd4c-dev libbrotli-dev
  libcurl4-openssl-dev libssl-dev libkeyutils-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  zlib1g-dev
  wamerican wbritish hunspell-en-gb  # leafscan's built-in English word list
  fontconfig fonts-dejavu-core xdg-utils
  # tests
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xdotool webkit2gtk-driver chromium dbus-x11 at-spi2-core openbox x11-utils
  qpdf poppler-utils imagemagick
  ripgrep  # workspace search benchmark peer (bench/workspace)
  libreoffice-writer-nogui pandoc
  python3-gi gir1.2-gtk-3.0  # e2e: reads the clipboard the page wrote, owns it for pastes
  xclip  # e2e: another program's clipboard for pastes
  groff  # leafscan fixtures: two-column PDFs (groff -ms -Tpdf)
  libjavascriptcoregtk-4.0-bin  # jsc: the page test that marked's rules compile in WebKit's regexp JIT
  iproute2 util-linux  # unit tests inside a network namespace with loopback only (scripts/no-network.sh)
)

# Node.js: keep one that is already there (it may bundle its own npm).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then PKGS+=(nodejs npm); fi

stamp=/var/lib/quillet-deps.stamp
want="$(printf '%s\n' "${PKGS[@]}" | sha256sum | cut -c1-16)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && dpkg -s "${PKGS[@]}" >/dev/null 2>&1; then
  echo "install-deps: packages already present"
  exit 0
fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${PKGS[@]}"
echo "$want" | $SUDO tee "$stamp" >/dev/null
