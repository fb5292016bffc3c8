# Library and test targets of the source folders.
#
# quillora_folder_library(NAME LIBS ...): the static library of one source folder, made of
# every .cpp in it. A folder with no sources yet is an interface target.
#
# The tests of a folder are one program, <prefix>_tests, made of every *_test.cpp in it:
# one link per folder instead of one per file. Each file is still a target of its own, the
# object library <prefix>_<file> (store_TableFile_test), so a folder's list can give one
# file more libraries, definitions or dependencies. Every test is a CTest test labelled
# with the program and with its file's target name (ctest -L store_TableFile_test).
# Files of one program share one name space for what they define outside an anonymous
# namespace, and one GoogleTest registry: tests/check_test_names.py (CTest test
# tests.one_definition) fails on a name two files of one program define, and the
# discovery fails a program in which two tests have the same full name. Files of one
# program also share one process: a file that adds a global test environment gets a
# program of its own, and so does a file that its folder's list names ALONE (one that sets
# the process up for its own tests, a temporary folder read once), so what it does never
# reaches the tests of other files.
include_guard(GLOBAL)

# A build for one pass may compile part of the tests: QUILLORA_TEST_ONLY lists the file
# targets (and single-program tests) it builds and registers, the thread-sanitizer build's
# threaded tests; empty means all. QUILLORA_GUI_TESTS off leaves out the window tests
# (their programs are not built, their tests not registered).
set(QUILLORA_TEST_ONLY "" CACHE STRING "Test file targets to build and register (empty: all)")
option(QUILLORA_GUI_TESTS "Build and run the tests that open windows" ON)

function(quillora_folder_library name)
  cmake_parse_arguments(Q "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    quillora_library(${name} SOURCES ${sources} LIBS ${Q_LIBS})
  else()
    # Headers only so far: still a target, so its users link and include alike.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${Q_LIBS})
  endif()
endfunction()

# TRUE in OUT when this build builds and registers the test target NAME.
function(quillora_test_selected name out)
  if(NOT QUILLORA_TESTS)
    set(${out} FALSE PARENT_SCOPE)
  elseif(QUILLORA_TEST_ONLY STREQUAL "" OR name IN_LIST QUILLORA_TEST_ONLY)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# quillora_test_needs(TARGET ...): targets that registered tests run (a library a test
# loads, a program it starts) and that nothing links: built with the test programs.
function(quillora_test_needs)
  set_property(GLOBAL APPEND PROPERTY QUILLORA_TEST_TARGETS ${ARGN})
endfunction()

# quillora_folder_tests(PREFIX [PATTERN glob ...] [ALONE file.cpp ...] [SOURCES support.cpp ...]
# LIBS ...): the program PREFIX_tests of the folder's *_test.cpp files (or those matching the
# globs), with the support sources given. A file named in ALONE changes its whole process
# before its tests run (an environment variable read once, at static initialisation): it
# gets a program of its own, PREFIX_<file>. Extra CMake snippets (*.cmake) in the folder are
# included afterwards for tests that need more.
function(quillora_folder_tests prefix)
  cmake_parse_arguments(Q "" "" "PATTERN;ALONE;SOURCES;LIBS" ${ARGN})
  _quillora_glob_tests(files ${Q_PATTERN})
  quillora_test_program(${prefix}_tests PREFIX ${prefix} FILES ${files} ALONE ${Q_ALONE}
    SOURCES ${Q_SOURCES} LIBS ${Q_LIBS})
endfunction()

function(_quillora_glob_tests out)
  set(patterns ${ARGN})
  if(NOT patterns)
    set(patterns "*_test.cpp")
  endif()
  set(files "")
  foreach(pattern IN LISTS patterns)
    file(GLOB matched CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(APPEND files ${matched})
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# A test file that registers a global environment changes every test of its program.
function(_quillora_test_stands_alone src out)
  file(STRINGS ${src} environment REGEX "AddGlobalTestEnvironment")
  if(environment)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The compile settings of a test source target (an object library of one file, or a
# program of its own).
function(_quillora_test_compile_settings target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${QUILLORA_TEST_COMPILE_OPTIONS})
  # Compiled as program code (-fPIE), as the shared test header image is: CMake gives a
  # program -fPIE itself, an object library -fPIC unless told otherwise.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIE)
  endif()
  quillora_pch_user(${target} test)
endfunction()

# quillora_test_program(NAME PREFIX prefix [GUI] FILES test.cpp ... [ALONE file.cpp ...]
# [SOURCES ...] LIBS ...): one test program of the given test files, but for those that
# stand alone; see the top of this file and quillora_folder_tests.
function(quillora_test_program name)
  cmake_parse_arguments(Q "GUI" "PREFIX" "FILES;ALONE;SOURCES;LIBS" ${ARGN})
  set(alone_files "")
  foreach(file IN LISTS Q_ALONE)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT file IN_LIST Q_FILES)
      message(FATAL_ERROR "${name}: ${file}, given to stand alone, is none of the program's test files")
    endif()
    list(APPEND alone_files ${file})
  endforeach()
  if(NOT QUILLORA_TESTS)
    return()
  endif()
  set(gui_flag "")
  set(main_library GTest::gtest_main)
  if(Q_GUI)
    set(gui_flag GUI)
    _quillora_gui_test_main()
    set(main_library quillora_gui_test_main)
  endif()
  set(objects "")
  set(all_objects "")
  foreach(src IN LISTS Q_FILES)
    get_filename_component(base ${src} NAME_WE)
    set(file_target ${Q_PREFIX}_${base})
    _quillora_test_stands_alone(${src} alone)
    if(alone OR src IN_LIST alone_files)
      _quillora_test_executable(${file_target} PREFIX ${Q_PREFIX} ${gui_flag}
        OBJECTS "" SOURCES ${src} ${Q_SOURCES} LIBS ${Q_LIBS} ${main_library} SELECT ${file_target})
      continue()
    endif()
    add_library(${file_target} OBJECT EXCLUDE_FROM_ALL ${src})
    target_link_libraries(${file_target} PRIVATE quillora_warnings PUBLIC ${Q_LIBS} GTest::gtest GTest::gmock)
    if(Q_GUI)
      target_link_libraries(${file_target} PUBLIC quillora_gui_base quillora_wx)
    endif()
    _quillora_test_compile_settings(${file_target})
    list(APPEND all_objects ${file_target})
    quillora_test_selected(${file_target} selected)
    if(selected)
      list(APPEND objects ${file_target})
    endif()
  endforeach()
  if(objects)
    _quillora_test_executable(${name} PREFIX ${Q_PREFIX} ${gui_flag}
      OBJECTS ${objects} SOURCES ${Q_SOURCES} LIBS ${Q_LIBS} ${main_library})
  elseif(all_objects)
    # None of its files in this build: the whole program still exists as a target (what
    # the folder's list says about it holds), it is just neither built nor registered.
    _quillora_test_executable(${name} PREFIX ${Q_PREFIX} ${gui_flag} UNWANTED
      OBJECTS ${all_objects} SOURCES ${Q_SOURCES} LIBS ${Q_LIBS} ${main_library})
  endif()
  # For tests/check_test_names.py: the files that share the program.
  set(shared "${name}")
  foreach(object IN LISTS objects)
    get_target_property(object_sources ${object} SOURCES)
    string(APPEND shared " ${object_sources}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QUILLORA_TEST_PROGRAM_FILES "${shared}")
endfunction()

# The program NAME of the object libraries and sources given; built and registered when it
# has tests this build selects (any object library, or NAME itself when SELECT names it).
function(_quillora_test_executable name)
  cmake_parse_arguments(Q "GUI;UNWANTED" "PREFIX;SELECT" "OBJECTS;SOURCES;LIBS" ${ARGN})
  set(wanted FALSE)
  if(Q_UNWANTED)
    set(wanted FALSE)
  elseif(Q_OBJECTS)
    set(wanted TRUE)
  elseif(Q_SELECT)
    quillora_test_selected(${Q_SELECT} wanted)
  endif()
  if(Q_GUI AND NOT QUILLORA_GUI_TESTS)
    set(wanted FALSE)
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE quillora_warnings ${Q_OBJECTS} ${Q_LIBS} GTest::gtest GTest::gmock)
  if(Q_SOURCES)
    _quillora_test_compile_settings(${name})
  else()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
  if(NOT wanted)
    return()
  endif()
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL OFF)
  set_property(GLOBAL APPEND PROPERTY QUILLORA_TEST_TARGETS ${name})
  _quillora_discover_tests(${name} "${Q_PREFIX}" "${Q_GUI}")
endfunction()

# quillora_test(NAME SOURCES ... LIBS ...): a test program of its own, of the sources given
# (for tests that need a program apart: other libraries, a library loaded at run time).
# Its tests are labelled with its name, and with PREFIX_<file> of their file when PREFIX is
# given.
function(quillora_test name)
  cmake_parse_arguments(Q "" "PREFIX" "SOURCES;LIBS" ${ARGN})
  if(NOT QUILLORA_TESTS)
    return()
  endif()
  _quillora_test_executable(${name} PREFIX "${Q_PREFIX}" OBJECTS "" SOURCES ${Q_SOURCES}
    LIBS ${Q_LIBS} GTest::gtest_main SELECT ${name})
endfunction()

# Discovery at test time: before CTest runs the tests of the program, the program lists
# them (GoogleTest's JSON listing, which names each test's file), and the CTest tests are
# written from that list (cmake/QuilloraTestDiscovery.cmake) again whenever the program or
# that writer is newer than the list.
function(_quillora_discover_tests name prefix gui)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(tests_file ${base}_tests.cmake)
  set(mode headless)
  set(environment "QUILLORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(gui)
    set(mode gui)
    list(APPEND environment "WEBKIT_DISABLE_COMPOSITING_MODE=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/Quillora/gui/harness/lsan.supp:print_suppressions=0")
  endif()
  list(JOIN environment "|" environment)
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${name}>\")\n"
    "  if(NOT EXISTS \"${tests_file}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${name}>\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"${PROJECT_SOURCE_DIR}/cmake/QuilloraTestDiscovery.cmake\")\n"
    "    include(\"${PROJECT_SOURCE_DIR}/cmake/QuilloraTestDiscovery.cmake\")\n"
    "    quillora_write_tests(\n"
    "      PROGRAM [==[${name}]==]\n"
    "      EXECUTABLE [==[$<TARGET_FILE:${name}>]==]\n"
    "      PREFIX [==[${prefix}]==]\n"
    "      MODE ${mode}\n"
    "      XVFB_RUN [==[${QUILLORA_XVFB_RUN}]==]\n"
    "      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      ENVIRONMENT [==[${environment}]==]\n"
    "      CMAKE_COMMAND [==[${CMAKE_COMMAND}]==]\n"
    "      OUTPUT [==[${tests_file}]==])\n"
    "  endif()\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# quillora_add_folders(dir ...): add each folder below the current one that has a CMakeLists.txt.
macro(quillora_add_folders)
  foreach(folder ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
endmacro()

# quillora_test_programs_target(): the target quillora_tests, which builds every test
# program this build registers and what their tests run (the sanitizer builds build it
# instead of everything). Called once, after every folder.
function(quillora_test_programs_target)
  get_property(programs GLOBAL PROPERTY QUILLORA_TEST_PROGRAM_FILES)
  list(JOIN programs "\n" listing)
  file(WRITE ${PROJECT_BINARY_DIR}/test_programs.txt "${listing}\n")
  get_property(targets GLOBAL PROPERTY QUILLORA_TEST_TARGETS)
  add_custom_target(quillora_tests)
  if(targets)
    list(REMOVE_DUPLICATES targets)
    add_dependencies(quillora_tests ${targets})
  endif()
endfunction()
