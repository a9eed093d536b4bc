#!/usr/bin/env bash
# Exports the same one-minute takes to LUFS-normalised 192 kb/s MP3 with Quorvel's export pipeline
# (its Google Benchmark, every core) and with `ffmpeg -af loudnorm` piped into `lame -b 192`, then
# prints each pair of wall times and their ratio (ours / peer). The peers are what a user would
# run: the pipeline on every core through `xargs -P $(nproc)`, in its one-pass form and in its
# two-pass form (a measuring pass, then linear normalisation by what it measured), and a plain
# sequential loop. Each pair runs ROUNDS times, ours and the peer in turn, so that the machine's
# drift reaches both alike; the median ratio is printed.
#
#   side_by_side.sh [BUILD_DIR]          generate, run every pair, report (TAKES=200, ROUNDS=3;
#                                        SEQUENTIAL=0 leaves out the sequential loop)
#   side_by_side.sh generate DIR         only write DIR/takes/*.wav
#   side_by_side.sh peer DIR             only the sequential loop over DIR/takes
#   side_by_side.sh parallel DIR         only the one-pass pipeline on every core
#   side_by_side.sh two-pass DIR         only the two-pass pipeline on every core
#   side_by_side.sh quorvel DIR [BUILD]  only Quorvel's export of DIR/takes
set -euo pipefail

self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
root=$(cd "$(dirname "$0")/../../.." && pwd)
count=${TAKES:-200}
rounds=${ROUNDS:-3}
target='I=-16:TP=-1'

generate() {
  mkdir -p "$1/takes"
  for i in $(seq -w 1 "$count"); do
    # Pink noise under a slow swell, about as loud as read speech; each take its own noise.
    sox -n -r 48000 -b 24 -c 1 "$1/takes/take_$i.wav" synth 60 pinknoise tremolo 0.7 40 vol -14dB
  done
}

# One take through the one-pass pipeline: ONE_PASS OUT_DIR FILE.
one_pass() {
  ffmpeg -nostdin -hide_banner -loglevel error -i "$2" -af "loudnorm=$target" -ar 48000 -f wav - |
    lame --silent -b 192 - "$1/$(basename "$2" .wav).mp3"
}

# One take through the two-pass pipeline: TWO_PASS OUT_DIR FILE. The first pass prints what it
# measured as JSON on standard error; the second normalises linearly by it.
two_pass() {
  local stats measured
  stats=$(ffmpeg -nostdin -hide_banner -nostats -i "$2" \
    -af "loudnorm=$target:print_format=json" -f null - 2>&1)
  measured=$(printf '%s\n' "$stats" | awk -F'"' '
    $2 == "input_i" { i = $4 } $2 == "input_tp" { tp = $4 } $2 == "input_lra" { lra = $4 }
    $2 == "input_thresh" { th = $4 } $2 == "target_offset" { off = $4 }
    END { printf "measured_I=%s:measured_TP=%s:measured_LRA=%s:measured_thresh=%s:offset=%s",
          i, tp, lra, th, off }')
  ffmpeg -nostdin -hide_banner -loglevel error -i "$2" \
    -af "loudnorm=$target:$measured:linear=true" -ar 48000 -f wav - |
    lame --silent -b 192 - "$1/$(basename "$2" .wav).mp3"
}

fresh() {
  rm -rf "$1" && mkdir -p "$1"
}

peer() {
  fresh "$1/peer"
  for f in "$1"/takes/*.wav; do one_pass "$1/peer" "$f"; done
}

# Every take through STEP (one-pass or two-pass-file), as many at once as there are cores.
every_core() {
  fresh "$1/peer"
  printf '%s\0' "$1"/takes/*.wav | xargs -0 -n 1 -P "$(nproc)" "$self" "$2" "$1/peer"
}

quorvel() {
  QUORVEL_BENCH_PROJECT="$1" "${2:-$root/build}/audio/quorvel_audio_export_bench" \
    --benchmark_filter='export_mp3/0/' --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"export_mp3/ { print $3 }'
}

# Wall seconds of a command.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# PAIR LABEL RUNS PEER_COMMAND...: ours and the peer in turn RUNS times, then the medians.
pair() {
  local label=$1 runs=$2 ours_s peer_s
  shift 2
  local ours=() peers=() ratios=()
  for _ in $(seq 1 "$runs"); do
    ours_s=$(quorvel "$work" "$build")
    peer_s=$(seconds "$@")
    ours+=("$ours_s") peers+=("$peer_s")
    ratios+=("$(echo "$ours_s / $peer_s" | bc -l)")
  done
  printf '%-36s peer %7.2f s   quorvel %6.2f s   ratio %.3f  (%s)\n' "$label" \
    "$(printf '%s\n' "${peers[@]}" | median)" "$(printf '%s\n' "${ours[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" \
    "$(printf '%.3f ' "${ratios[@]}" | sed 's/ $//')"
}

case "${1:-}" in
  generate) generate "$2" ;;
  peer) peer "$2" ;;
  parallel) every_core "$2" one-pass-file ;;
  two-pass) every_core "$2" two-pass-file ;;
  one-pass-file) one_pass "$2" "$3" ;;
  two-pass-file) two_pass "$2" "$3" ;;
  quorvel) quorvel "$2" "${3:-}" ;;
  *)
    build=${1:-$root/build}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    generate "$work"
    printf 'takes: %s x 60 s, %s cores, load %s; medians of %s pairs (ratio = quorvel / peer)\n' \
      "$count" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" "$rounds"
    pair 'loudnorm | lame, every core' "$rounds" every_core "$work" one-pass-file
    pair 'two-pass loudnorm | lame, every core' "$rounds" every_core "$work" two-pass-file
    if [ "${SEQUENTIAL:-1}" != 0 ]; then pair 'loudnorm | lame, sequential loop' 1 peer "$work"; fi
    ;;
esac
