#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang clang-format libclang-rt-dev pkg-config
  libxml2-dev libxml2-utils libxslt1-dev xsltproc zlib1g-dev libminizip-dev
  libsqlite3-dev libcurl4-openssl-dev libsodium-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  unicode-data tzdata zip unzip python3 nlohmann-json3-dev
  lighttpd tinyproxy libxcb-xkb-dev
  qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n fonts-noto-cjk fonts-arphic-ukai
  fonts-hanazono fonts-babelstone-han poppler-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm fetches the sample library's source; a Node.js build of another origin may bring its own.
command -v npm >/dev/null || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
