#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Usage: scripts/install-deps.sh [--with-wine] [--with-browser]
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev libgl-dev
    libtinyxml-dev libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev
    binutils-mingw-w64-x86-64
    xvfb xauth locales
)
for arg in "$@"; do
    case "$arg" in
        --with-wine) packages+=(wine wine64) ;;
        --with-browser) packages+=(chromium) ;;
        *) echo "unknown option $arg" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
