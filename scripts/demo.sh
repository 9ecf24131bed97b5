#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: installs what is needed, builds, makes a demo Wine
# prefix, starts updrift-server with its sample catalog, runs one tracking run with updrift-scan
# against it and prints the outcome. Stops the server it started.
# With a display (and UPDRIFT_DEMO_GUI=1) it then opens the desktop tool against the same server.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

scripts/install-deps.sh --with-wine
scripts/build.sh

demo_dir="${UPDRIFT_DEMO_DIR:-$root/build/demo}"
mkdir -p "$demo_dir"
export WINEPREFIX="$demo_dir/prefix"
export WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== making a demo Wine prefix in $WINEPREFIX (takes a minute)"
    WINEARCH=win64 DISPLAY= wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
fi

db="$demo_dir/catalog.sqlite"
rm -f "$db"
echo "== loading the sample catalog"
build/bin/updrift-server import server/catalog/sample-catalog.xml --db "$db"

port="${UPDRIFT_DEMO_PORT:-8480}"
log="$demo_dir/server.log"
build/bin/updrift-server serve --db "$db" --port "$port" >"$log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
    if ! kill -0 "$server_pid" 2>/dev/null; then cat "$log"; exit 1; fi
    sleep 0.1
done
export UPDRIFT_SERVER_URL="http://127.0.0.1:$port"
echo "== tracking run against $UPDRIFT_SERVER_URL"
status=0
build/bin/updrift-scan || status=$?
echo "== updrift-scan ended with status $status"

if [ -n "${DISPLAY:-}" ] && [ "${UPDRIFT_DEMO_GUI:-0}" = 1 ]; then
    echo "== starting the desktop tool (close it to stop the demo server)"
    build/bin/updrift || true
fi
exit "$status"
