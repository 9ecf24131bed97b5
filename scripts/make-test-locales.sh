#!/usr/bin/env bash
# The code-page tests also run under a Latin-1 locale; make it when the system lacks it.
set -euo pipefail
if ! locale -a 2>/dev/null | grep -qi '^en_US\.iso88591$'; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO localedef -i en_US -f ISO-8859-1 en_US.ISO-8859-1 2>/dev/null || true
fi
