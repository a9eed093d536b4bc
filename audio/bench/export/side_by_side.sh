#!/usr/bin/env bash
# Exports the same one-minute takes to LUFS-normalised 192 kb/s MP3 twice in one run: with
# Quorvel's export pipeline (its Google Benchmark, every core) and with a shell loop of
# `ffmpeg -af loudnorm` piped into `lame -b 192`, then prints both wall times and their ratio.
#
#   side_by_side.sh [BUILD_DIR]          generate, run both, report (TAKES=200 by default)
#   side_by_side.sh generate DIR         only write DIR/takes/*.wav
#   side_by_side.sh peer DIR             only the ffmpeg and lame loop over DIR/takes
#   side_by_side.sh quorvel DIR [BUILD]  only Quorvel's export of DIR/takes
set -euo pipefail

root=$(cd "$(dirname "$0")/../../.." && pwd)
count=${TAKES:-200}

generate() {
  mkdir -p "$1/takes"
  for i in $(seq -w 1 "$count"); do
    # Pink noise under a slow swell, about as loud as read speech; each take its own noise.
    sox -n -r 48000 -b 24 -c 1 "$1/takes/take_$i.wav" synth 60 pinknoise tremolo 0.7 40 vol -14dB
  done
}

peer() {
  local out="$1/peer"
  rm -rf "$out" && mkdir -p "$out"
  for f in "$1"/takes/*.wav; do
    ffmpeg -hide_banner -loglevel error -i "$f" -af loudnorm=I=-16:TP=-1 -ar 48000 -f wav - |
      lame --silent -b 192 - "$out/$(basename "$f" .wav).mp3"
  done
}

quorvel() {
  QUORVEL_BENCH_PROJECT="$1" "${2:-$root/build}/audio/quorvel_audio_export_bench" \
    --benchmark_filter='export_mp3/0/' --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"export_mp3/ { print $3 }'
}

case "${1:-}" in
  generate) generate "$2" ;;
  peer) peer "$2" ;;
  quorvel) quorvel "$2" "${3:-}" ;;
  *)
    build=${1:-$root/build}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    generate "$work"
    start=$(date +%s.%N)
    peer "$work"
    end=$(date +%s.%N)
    peer_s=$(echo "$end - $start" | bc -l)
    ours_s=$(quorvel "$work" "$build")
    printf 'takes: %s x 60 s\n' "$count"
    printf 'ffmpeg loudnorm | lame -b 192 loop: %.2f s\n' "$peer_s"
    printf 'quorvel export (every core):        %.2f s\n' "$ours_s"
    printf 'ratio (loop / quorvel):             %.2fx\n' "$(echo "$peer_s / $ours_s" | bc -l)"
    ;;
esac
