#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --with-wine --with-browser
scripts/make-test-locales.sh
scripts/build.sh
cd "${UPDRIFT_BUILD_DIR:-build}"
ctest --output-on-failure -j2 --timeout 600
