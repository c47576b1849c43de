#!/usr/bin/env bash
# Watches a Meridian Media video ad come over the salon in a real window (an Xvfb of its own),
# on the phone and the tablet: first without load, then with busy loops beside the game, each
# run printing its frames captured, the first frame with the ad's panel, with its Close and
# with its movie's picture (and their times after the panel), and every frame that showed the
# panel with neither picture nor Close (kept as bad-<frame>.png), and which of the movie's
# pictures each frame from the show held, with every picture skipped. Every run's frames and
# judgements stay in build/<preset>/meridian-window/<device>/<run>/. Without an option each run's
# ad is cached and shown in the window's launch. With --cached-before, each run's ad is cached on
# an earlier (headless) launch that quits before its show and shown at the window launch's first
# request, as a player's next launch shows an ad its last one cached; with --shown-before, the
# earlier launch shows it too, and the window launch's first request brings the same ad again.
#
#   tests/tools/meridian-window-watch.sh [--build DIR] [--runs N] [--quiet-runs N] [--busy N]
#                                        [--device phone|tablet] [--tag NAME]
#                                        [--cached-before | --shown-before]
#
# Defaults: build/ci, 5 runs with two busy loops a core and 1 without, both devices. Exit status 1
# when any run showed a bad frame, skipped a picture or showed no ad. A tag names the runs'
# folders (NAME-busy-1 and so on).
set -u

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$here/build/ci
runs=5
quiet=1
busy=$((2 * $(nproc)))
devices="phone tablet"
tag=""
cached=""
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --quiet-runs) quiet=$2; shift 2 ;;
    --busy) busy=$2; shift 2 ;;
    --device) devices=$2; shift 2 ;;
    --tag) tag=$2-; shift 2 ;;
    --cached-before) cached=--cached-before; shift ;;
    --shown-before) cached=--shown-before; shift ;;
    *) echo "usage: $0 [--build DIR] [--runs N] [--quiet-runs N] [--busy N] [--device phone|tablet] [--tag NAME] [--cached-before | --shown-before]" >&2
       exit 2 ;;
    esac
done

watch=$build/tests/tools/meridian_window_watch
if [ ! -x "$watch" ]; then
    echo "$watch is not built (cmake --build --preset ci --target meridian_window_watch)" >&2
    exit 2
fi

loops=()
stop_loops() {
    for pid in "${loops[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${loops[@]}"; do
        wait "$pid" 2>/dev/null
    done
    loops=()
}
trap stop_loops EXIT

status=0
one() {
    local device=$1 name=$2
    local flag=""
    [ "$device" = tablet ] && flag=--ipad
    "$watch" $flag $cached --run "$name"
    local rc=$?
    [ $rc -ne 0 ] && status=1
    echo "  (load average: $(cut -d' ' -f1-3 /proc/loadavg); frames in $build/meridian-window/$device/$name/)"
}

for device in $devices; do
    for i in $(seq 1 "$quiet"); do
        one "$device" "${tag}quiet-$i"
    done
done

if [ "$runs" -gt 0 ]; then
    for i in $(seq 1 "$busy"); do
        (while :; do :; done) &
        loops+=($!)
    done
    echo "${#loops[@]} busy loops running (pids ${loops[*]})"
    for device in $devices; do
        for i in $(seq 1 "$runs"); do
            one "$device" "${tag}busy-$i"
        done
    done
    stop_loops
fi
exit $status
