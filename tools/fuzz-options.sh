# Bounds of their own for the fuzz targets that need them, read by tools/fuzz.sh and
# tools/fuzz-cpu.sh (sourced, not run).
#
# The movie reader lets no single allocation of FFmpeg's pass 40 MB and keeps a hostile
# movie's whole cost near 150 MB, and an honest movie of the corpus opens in milliseconds:
# one allocation larger than the reader's bound, a process grown past what the libraries
# and two such indexes hold, or an input that runs for seconds is a finding. AddressSanitizer
# holds freed memory back for a while; with a small quarantine the resident size shows
# what the reader holds rather than what was freed.

# libFuzzer's options for target $1, after the common ones (the last of a flag holds).
fuzz_target_options() {
  case "$1" in
  MovieReader) echo "-malloc_limit_mb=40 -rss_limit_mb=320 -timeout=5" ;;
  esac
}

# What AddressSanitizer's options get for target $1.
fuzz_target_asan_options() {
  case "$1" in
  MovieReader) echo ":quarantine_size_mb=32" ;;
  esac
}

# The CPU-seconds in which an input of target $1 must end when run alone ($2 by default).
fuzz_target_hang_seconds() {
  case "$1" in
  MovieReader) echo 5 ;;
  *) echo "$2" ;;
  esac
}
