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

# quillaby_test(NAME SOURCES ... [DEPENDS ...] [LABEL unit|render|net|slow|web] [ENVIRONMENT ...]
#     [TIMEOUT seconds] [WHOLE seconds])
# A GoogleTest program whose tests CTest discovers one by one, all carrying LABEL; each test
# may run TIMEOUT seconds (120 by default). Its main (tests/support/TestMain.cpp) drops every
# shared instance after each test.
#
# With WHOLE, CTest also runs the program whole, in one process and in an order shuffled
# anew each run, as the test NAME.whole (labels LABEL and whole) that may take that many
# seconds: state that one test leaves behind for another (a static that escapes the reset
# after each test, a timer still due) shows there and nowhere else. The order's seed is the
# program's first line of output, which CTest shows when the run fails; run the program with
# --gtest_shuffle --gtest_random_seed=SEED to repeat it.
function(quillaby_test name)
    cmake_parse_arguments(Q "" "LABEL;TIMEOUT;WHOLE" "SOURCES;DEPENDS;ENVIRONMENT" ${ARGN})
    if(NOT Q_LABEL)
        set(Q_LABEL unit)
    endif()
    if(NOT Q_TIMEOUT)
        set(Q_TIMEOUT 120)
    endif()
    add_executable(${name} ${Q_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${Q_DEPENDS} test_support test_main GTest::gmock
        quillaby_options)
    # A test program is started once for each of its tests: linked at a fixed address, its
    # start skips relocating the whole executable (under AddressSanitizer half of the start).
    target_link_options(${name} PRIVATE -no-pie)
    target_compile_definitions(${name} PRIVATE
        QUILLABY_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
        QUILLABY_BUILD_DIR="${PROJECT_BINARY_DIR}")
    # Tests never touch the real sandbox: those that need one make their own.
    set(env ALSOFT_DRIVERS=null SDL_VIDEODRIVER=offscreen QUILLABY_HOME=${PROJECT_BINARY_DIR}/test-home
        ${Q_ENVIRONMENT})
    # The time-out stands for the cost, so that CTest starts the longest tests first even in a
    # fresh tree, which has no times of an earlier run: on two cores a whole playthrough
    # started last would run alone for minutes at the end.
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES LABELS "${Q_LABEL}" ENVIRONMENT "${env}" TIMEOUT ${Q_TIMEOUT} COST ${Q_TIMEOUT})
    if(Q_WHOLE)
        # A seed of 0 is taken from the clock; the program prints the one it took first.
        add_test(NAME ${name}.whole COMMAND ${name} --gtest_shuffle --gtest_random_seed=0)
        set_tests_properties(${name}.whole PROPERTIES LABELS "${Q_LABEL};whole"
            ENVIRONMENT "${env}" TIMEOUT ${Q_WHOLE} COST ${Q_WHOLE})
    endif()
endfunction()
