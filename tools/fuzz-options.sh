# Bounds of their own for the fuzz targets that need them, read by tools/fuzz.sh and
# tools/fuzz-cpu.sh (sourced, not run).
#
# The movie reader lets no single allocation of FFmpeg's pass 40 MB, and an honest movie of
# the corpus opens in milliseconds. The target itself counts the heap bytes each input holds
# at once, as the movie's decoding process counts them, against the bound that process holds
# its heap to (68 MB: moviebudget::decodingHeapBytes in src/media/MovieBudget.hpp, which the
# target reads); the resident size is a coarser net, for what the count cannot see: the
# libraries loaded under the sanitizers (57 MB at the start, 160 MB once the seeds have run),
# a movie's budget and AddressSanitizer's quarantine of freed memory (32 MB; with a small one
# the resident size shows what the reader holds rather than what was freed), with the
# fragments of the sanitizer's allocator that the resident size keeps: 320 MB. One allocation
# larger than the reader's bound, an input that holds more than the decoding process's heap
# may, a process grown past that net, or an input that runs for seconds is a finding.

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
