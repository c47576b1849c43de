# Runs every benchmark program once, each benchmark for the shortest time, and fails
# when one does not start, fails its own checks or does not finish.
#   cmake -DPROGRAMS="a|b" -P SmokeRun.cmake
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
# The programs that play the game keep its files in a home of their own, never in the
# user's: a folder of this run's own under the system's temporary folder (made by mktemp,
# so that two runs side by side never share one), removed at the end whatever the outcome.
execute_process(COMMAND mktemp -d -t quillaby-bench-smoke-XXXXXX
    RESULT_VARIABLE made OUTPUT_VARIABLE home OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT made EQUAL 0 OR NOT IS_DIRECTORY "${home}")
    message(FATAL_ERROR "no folder of the run's own could be made (${made})")
endif()
set(ENV{HOME} "${home}")
set(ENV{QUILLABY_HOME} "${home}/quillaby")
# The frame-time runs play a few seconds instead of ten minutes.
set(ENV{QUILLABY_BENCH_FRAMES} 900)
foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND ${program} --benchmark_min_time=0.01
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        file(REMOVE_RECURSE "${home}")
        message(FATAL_ERROR "${program} failed (${result}):\n${output}")
    endif()
    message(STATUS "${program}: ok")
endforeach()
file(REMOVE_RECURSE "${home}")
