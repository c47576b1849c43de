# Build helpers shared by every library and test program.

# The warnings every target of the project compiles with (errors under QUILLABY_WERROR).
# An unused parameter is left unnamed rather than silenced.
set(QUILLABY_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wimplicit-fallthrough)

# lld links the large test programs, with their debug information, several times faster than
# the system's default linker: most of a build from a warm compiler cache is linking.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QUILLABY_HAS_LLD)
if(QUILLABY_HAS_LLD)
    add_link_options(-fuse-ld=lld)
endif()

add_library(quillaby_options INTERFACE)
target_compile_options(quillaby_options INTERFACE ${QUILLABY_WARNINGS})
if(QUILLABY_WERROR)
    target_compile_options(quillaby_options INTERFACE -Werror)
endif()
if(QUILLABY_SANITIZE)
    target_compile_options(quillaby_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(quillaby_options INTERFACE -fsanitize=address,undefined)
endif()
if(QUILLABY_TSAN)
    if(QUILLABY_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
    endif()
    target_compile_options(quillaby_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(quillaby_options INTERFACE -fsanitize=thread)
endif()

# quillaby_library(NAME SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
# One static library per folder of src/; headers sit beside their sources and are
# included as <folder/Header.hpp>.
function(quillaby_library name)
    cmake_parse_arguments(Q "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    add_library(${name} STATIC ${Q_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${Q_DEPENDS} PRIVATE quillaby_options ${Q_PRIVATE_DEPENDS})
endfunction()

# quillaby_paths(TARGET FUNCTION PATH [FUNCTION PATH ...])
# Defines for TARGET each FUNCTION of build_paths (tests/support/BuildPaths.hpp) to return PATH
# (generator expressions allowed), in a small source file that the build writes. The paths name
# this clone of the project: given to every compile of the target instead, they would make each
# of its files miss the compiler cache that another clone filled.
function(quillaby_paths target)
    get_property(written TARGET ${target} PROPERTY QUILLABY_PATH_FILES)
    list(LENGTH written count)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}-paths-${count}.cpp)
    set(content "// Written by the build: paths of this clone of the project.\n")
    string(APPEND content "#include <support/BuildPaths.hpp>\n\n")
    set(pairs ${ARGN})
    while(pairs)
        list(POP_FRONT pairs function path)
        string(APPEND content
            "char const* build_paths::${function}() { return R\"path(${path})path\"; }\n")
    endwhile()
    file(GENERATE OUTPUT ${file} CONTENT "${content}")
    target_sources(${target} PRIVATE ${file})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    set_property(TARGET ${target} APPEND PROPERTY QUILLABY_PATH_FILES ${file})
endfunction()

# quillaby_test(NAME SOURCES ... [DEPENDS ...] [LABEL unit|render|net|slow|web] [ENVIRONMENT ...]
#     [TIMEOUT seconds] [SHARDS count])
# A GoogleTest program, which CTest runs whole as the test NAME carrying LABEL: in one process,
# its tests in an order shuffled anew each run, within TIMEOUT seconds (600 by default). Its
# main (tests/support/TestMain.cpp) drops every shared instance after each test, so state that
# one test leaves behind for another (a static that escapes that reset, a timer still due)
# fails the run. The order's seed is the program's first line of output, which CTest shows
# when the run fails; run the program with --gtest_shuffle --gtest_random_seed=SEED to repeat
# it, or with --gtest_filter to run some of its tests.
#
# With SHARDS, CTest runs the program as that many tests NAME/1, NAME/2, ... side by side, each
# a process running every so many of its tests (GoogleTest's sharding; as many shards as tests
# gives each test a process of its own): for the programs whose few tests each play the game
# for minutes.
function(quillaby_test name)
    cmake_parse_arguments(Q "" "LABEL;TIMEOUT;SHARDS" "SOURCES;DEPENDS;ENVIRONMENT" ${ARGN})
    if(NOT Q_LABEL)
        set(Q_LABEL unit)
    endif()
    if(NOT Q_TIMEOUT)
        set(Q_TIMEOUT 600)
    endif()
    add_executable(${name} ${Q_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${Q_DEPENDS} test_support test_main GTest::gmock
        quillaby_options)
    # Linked at a fixed address, a program starts without relocating the whole executable
    # (under AddressSanitizer half of its start).
    target_link_options(${name} PRIVATE -no-pie)
    # Movies are decoded by a program of their own, which a test may reach through any library:
    # the build's, which the test programs (in folders of their own, where the game would look
    # beside itself) are given through the setting the game reads (TestMain.cpp sets it when
    # the program is run by hand).
    set(decoder ${PROJECT_BINARY_DIR}/quillaby-movie-decoder)
    if(TARGET quillaby-movie-decoder)
        add_dependencies(${name} quillaby-movie-decoder)
        set(decoder $<TARGET_FILE:quillaby-movie-decoder>)
    endif()
    quillaby_paths(${name} testData ${CMAKE_CURRENT_SOURCE_DIR}/data buildDir ${PROJECT_BINARY_DIR}
        movieDecoder ${decoder})
    # Tests never touch the real sandbox: those that need one make their own.
    set(env ALSOFT_DRIVERS=null SDL_VIDEODRIVER=offscreen QUILLABY_HOME=${PROJECT_BINARY_DIR}/test-home
        QUILLABY_MOVIE_DECODER=${decoder} ${Q_ENVIRONMENT})
    # The time-out stands for the cost, so that CTest starts the longest tests first even in a
    # fresh tree, which has no times of an earlier run: on two cores a whole playthrough
    # started last would run alone for minutes at the end.
    # A seed of 0 is taken from the clock; the program prints the one it took first.
    set(command ${name} --gtest_shuffle --gtest_random_seed=0)
    if(NOT Q_SHARDS)
        add_test(NAME ${name} COMMAND ${command})
        set_tests_properties(${name} PROPERTIES LABELS "${Q_LABEL}"
            ENVIRONMENT "${env}" TIMEOUT ${Q_TIMEOUT} COST ${Q_TIMEOUT})
        return()
    endif()
    foreach(shard RANGE 1 ${Q_SHARDS})
        math(EXPR index "${shard} - 1")
        add_test(NAME ${name}/${shard} COMMAND ${command})
        set_tests_properties(${name}/${shard} PROPERTIES LABELS "${Q_LABEL}"
            ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${Q_SHARDS};GTEST_SHARD_INDEX=${index}"
            TIMEOUT ${Q_TIMEOUT} COST ${Q_TIMEOUT})
    endforeach()
endfunction()
