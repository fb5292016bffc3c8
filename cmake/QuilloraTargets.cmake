# Shared compile settings and helpers for the project's targets.

add_library(quillora_warnings INTERFACE)
target_compile_options(quillora_warnings INTERFACE
  -Wall -Wextra $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Wformat=2 -Werror=format-security
  $<$<BOOL:${QUILLORA_WERROR}>:-Werror>)

# Build speed. Line tables are all a backtrace, a sanitizer report or a profile needs; the
# full variable and type information took a quarter of the compile time and most of the
# link time. QUILLORA_FULL_DEBUG_INFO=ON gives it back for a debugging session.
option(QUILLORA_FULL_DEBUG_INFO "Full debug information in RelWithDebInfo builds" OFF)
if(NOT QUILLORA_FULL_DEBUG_INFO)
  # Comes after CMake's -g on the command line, and the last -g level wins.
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()
# lld links in about half the time of the default linker; without it the default is kept.
option(QUILLORA_LLD "Link with lld when the compiler can use it" ON)
if(QUILLORA_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QUILLORA_HAVE_LLD)
  if(QUILLORA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
# The sanitizer builds are compiled at -O1 (after CMake's -O2, so it wins): half the
# compile time of -O2 with the instrumentation, and the level the sanitizers' own
# documentation suggests, as it keeps the reports' stacks close to the source.
if(QUILLORA_SANITIZE OR QUILLORA_TSAN)
  add_compile_options($<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endif()

# The test programs' own code is compiled without optimisation in every build: the code
# under test keeps its level in its libraries, the sanitizers still check every access of
# the test code, and the test sources, close to half of the compile time, take a third less.
set(QUILLORA_TEST_COMPILE_OPTIONS -O0)

if(QUILLORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # GCC's flow analysis sees through the sanitizers' added branches badly and reports
  # libstdc++'s own std::regex and std::function members as maybe uninitialised; the
  # ordinary build keeps the warning, so real cases are still caught there.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUILLORA_FUZZ)
  # Everything the fuzz targets call is instrumented, not just their own sources: without
  # coverage in the libraries the fuzzer searches blind.
  # Undefined behaviour stops the run like any other fault; by default UBSan would only
  # print it and the run would end green.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
# clang leaves the sanitizer and coverage runtimes to the program that loads a shared
# library, so its sanitizer builds link shared libraries with undefined symbols allowed;
# every other build links them with every symbol resolved.
if(QUILLORA_FUZZ OR ((QUILLORA_SANITIZE OR QUILLORA_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  set(QUILLORA_NO_UNDEFINED "")
else()
  set(QUILLORA_NO_UNDEFINED -Wl,--no-undefined)
endif()
# A clang sanitizer build makes the fuzz targets real libFuzzer programs, with the fuzzing
# flags of scripts/fuzz, and replays their seeds with them: so a change that breaks the
# fuzz build fails the tests.
if(QUILLORA_FUZZ OR (QUILLORA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  set(QUILLORA_LIBFUZZER ON)
else()
  set(QUILLORA_LIBFUZZER OFF)
endif()
if(QUILLORA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

find_package(GTest)
find_package(PkgConfig REQUIRED)
include(QuilloraPch)

# quillora_library(NAME [SHARED] SOURCES ... [LIBS ...]): a library of one source folder.
# Headers are included by their path from the repository root, as
# #include "Quillora/Shared/Utility/VekException.h" or #include "Platform/NamedMutex.h".
function(quillora_library name)
  cmake_parse_arguments(Q "SHARED" "" "SOURCES;LIBS" ${ARGN})
  if(Q_SHARED)
    add_library(${name} SHARED ${Q_SOURCES})
  else()
    add_library(${name} STATIC ${Q_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE quillora_warnings PUBLIC ${Q_LIBS})
  quillora_pch_user(${name} library)
endfunction()

# quillora_fuzzer(NAME SOURCES ... LIBS ... [SEEDS dir]): a libFuzzer target.
# With libFuzzer (QUILLORA_FUZZ, or a clang sanitizer build) it is a real fuzzer; otherwise
# the same entry point is linked with a small driver. Either way a build with tests replays
# the seed folder as the test NAME.seeds.
function(quillora_fuzzer name)
  cmake_parse_arguments(Q "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  quillora_test_selected(${name} selected)
  if(NOT selected AND NOT QUILLORA_FUZZ)
    return()
  endif()
  add_executable(${name} ${Q_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(QUILLORA_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
    target_link_libraries(${name} PRIVATE ${Q_LIBS})
    # scripts/fuzz reads this list: target name and seed folder.
    file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt "${name} ${Q_SEEDS}\n")
    set_property(GLOBAL APPEND PROPERTY QUILLORA_FUZZERS ${name})
    # -runs=0: every seed once, no fuzzing, nothing written.
    set(replay ${name} -runs=0 -rss_limit_mb=2048 -timeout=120)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz_driver.cpp)
    target_link_libraries(${name} PRIVATE quillora_warnings ${Q_LIBS})
    set(replay ${name})
  endif()
  if(Q_SEEDS AND selected)
    add_test(NAME ${name}.seeds COMMAND ${replay} ${Q_SEEDS})
    set_tests_properties(${name}.seeds PROPERTIES LABELS "fuzz;${name}")
    quillora_test_needs(${name})
  endif()
endfunction()
