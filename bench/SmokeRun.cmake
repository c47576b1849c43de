# Runs every benchmark program once, each benchmark for the shortest time, and fails
# when one does not start, fails its own checks or does not finish.
#   cmake -DPROGRAMS="a|b" -P SmokeRun.cmake
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
# The programs that play the game keep its files in a home of their own, never in the
# user's: a fresh folder beside this run's working directory.
set(home "${CMAKE_CURRENT_BINARY_DIR}/bench-smoke-home")
file(REMOVE_RECURSE "${home}")
file(MAKE_DIRECTORY "${home}")
set(ENV{HOME} "${home}")
set(ENV{QUILLABY_HOME} "${home}/quillaby")
# The frame-time runs play a few seconds instead of ten minutes.
set(ENV{QUILLABY_BENCH_FRAMES} 900)
foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND ${program} --benchmark_min_time=0.01
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${program} failed (${result}):\n${output}")
    endif()
    message(STATUS "${program}: ok")
endforeach()
file(REMOVE_RECURSE "${home}")
