# Writes the CTest tests of one test program from its own list of tests; run by CTest
# before the tests (see _quillora_discover_tests in QuilloraFolder.cmake).
#
# quillora_write_tests(PROGRAM name EXECUTABLE path PREFIX prefix MODE headless|gui
#                      XVFB_RUN path WORKING_DIRECTORY dir ENVIRONMENT "A=1|B=2"
#                      CMAKE_COMMAND path OUTPUT file)
#
# headless: one CTest test per GoogleTest test, named Suite.Name, run alone in a process
# of its own; a test that calls GTEST_SKIP shows as skipped.
# gui: one CTest test per test file, named PREFIX_<file> (guiabout_AboutDlg_test), that
# runs the file's tests in one process (one application object) under its own X server.
# Every test is labelled with the program and with PREFIX_<file> of the file that holds it.

cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...), recorded with the functions below

# VALUE as one bracket argument, whatever brackets it holds.
function(_quillora_quote out value)
  set(equals "==")
  while(value MATCHES "\\]${equals}\\]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

function(quillora_write_tests)
  cmake_parse_arguments(Q "" "PROGRAM;EXECUTABLE;PREFIX;MODE;XVFB_RUN;WORKING_DIRECTORY;ENVIRONMENT;CMAKE_COMMAND;OUTPUT" "" ${ARGN})
  # A name of this run's own: two ctest runs in one build folder list the same program at
  # once, and one must not remove or read the other's listing.
  string(RANDOM LENGTH 12 run)
  set(listing_file "${Q_OUTPUT}.${run}.json")
  file(REMOVE "${listing_file}")
  execute_process(COMMAND "${Q_EXECUTABLE}" --gtest_list_tests "--gtest_output=json:${listing_file}"
    WORKING_DIRECTORY "${Q_WORKING_DIRECTORY}" TIMEOUT 120
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT EXISTS "${listing_file}")
    message(FATAL_ERROR "Listing the tests of ${Q_EXECUTABLE} failed (${status}):\n${output}")
  endif()
  file(READ "${listing_file}" listing)
  file(REMOVE "${listing_file}")
  string(REPLACE "|" ";" environment "${Q_ENVIRONMENT}")
  _quillora_quote(environment_q "${environment}")
  _quillora_quote(directory_q "${Q_WORKING_DIRECTORY}")
  _quillora_quote(executable_q "${Q_EXECUTABLE}")

  set(script "")
  set(names "")
  set(duplicates "")
  set(files "")
  string(JSON suite_count LENGTH "${listing}" testsuites)
  if(suite_count GREATER 0)
    math(EXPR last_suite "${suite_count} - 1")
    foreach(i RANGE ${last_suite})
      string(JSON suite GET "${listing}" testsuites ${i})
      string(JSON suite_name GET "${suite}" name)
      string(JSON test_count LENGTH "${suite}" testsuite)
      if(test_count EQUAL 0)
        continue()
      endif()
      math(EXPR last_test "${test_count} - 1")
      foreach(j RANGE ${last_test})
        string(JSON test GET "${suite}" testsuite ${j})
        string(JSON test_name GET "${test}" name)
        string(JSON file ERROR_VARIABLE no_file GET "${test}" file)
        set(full "${suite_name}.${test_name}")
        if(full IN_LIST names)
          list(APPEND duplicates "${full}")
        endif()
        list(APPEND names "${full}")
        set(labels "${Q_PROGRAM}")
        set(file_test "")
        if(NOT no_file AND NOT "${Q_PREFIX}" STREQUAL "")
          get_filename_component(base "${file}" NAME_WE)
          set(file_test "${Q_PREFIX}_${base}")
          if(NOT file_test STREQUAL Q_PROGRAM)
            list(APPEND labels "${file_test}")
          endif()
        endif()
        if(Q_MODE STREQUAL "gui")
          if(file_test STREQUAL "")
            set(file_test "${Q_PROGRAM}")
          endif()
          if(NOT file_test IN_LIST files)
            list(APPEND files "${file_test}")
            set(filter_${file_test} "")
          endif()
          list(APPEND filter_${file_test} "${full}")
          continue()
        endif()
        _quillora_quote(name_q "${full}")
        _quillora_quote(filter_q "--gtest_filter=${full}")
        _quillora_quote(labels_q "${labels}")
        string(APPEND script
          "add_test(${name_q} ${executable_q} ${filter_q} --gtest_also_run_disabled_tests)\n"
          "set_tests_properties(${name_q} PROPERTIES WORKING_DIRECTORY ${directory_q}"
          " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] LABELS ${labels_q} ENVIRONMENT ${environment_q})\n")
        if(suite_name MATCHES "^DISABLED_" OR test_name MATCHES "^DISABLED_")
          string(APPEND script "set_tests_properties(${name_q} PROPERTIES DISABLED TRUE)\n")
        endif()
      endforeach()
    endforeach()
  endif()

  # A window test file runs all its tests in one process, under its own X server.
  foreach(file_test IN LISTS files)
    list(JOIN filter_${file_test} ":" filter)
    _quillora_quote(name_q "${file_test}")
    _quillora_quote(filter_q "--gtest_filter=${filter}")
    _quillora_quote(xvfb_q "${Q_XVFB_RUN}")
    _quillora_quote(labels_q "gui;${file_test};${Q_PROGRAM}")
    string(APPEND script
      "add_test(${name_q} ${xvfb_q} -a ${executable_q} ${filter_q})\n"
      "set_tests_properties(${name_q} PROPERTIES WORKING_DIRECTORY ${directory_q}"
      " TIMEOUT 300 LABELS ${labels_q} ENVIRONMENT ${environment_q})\n")
  endforeach()

  # Two tests of one name (files of one program that chose the same suite and test names)
  # would run as one: the program fails a test of its own until one is renamed.
  if(duplicates)
    list(REMOVE_DUPLICATES duplicates)
    list(JOIN duplicates ", " listed)
    set(report "${Q_OUTPUT}.duplicates.cmake")
    file(WRITE "${report}" "message(FATAL_ERROR [==[${Q_PROGRAM} holds two tests of each of these names (in different files): ${listed}; rename one of each]==])\n")
    _quillora_quote(name_q "${Q_PROGRAM}.duplicate_test_names")
    _quillora_quote(command_q "${Q_CMAKE_COMMAND}")
    _quillora_quote(report_q "${report}")
    string(APPEND script "add_test(${name_q} ${command_q} -P ${report_q})\n"
      "set_tests_properties(${name_q} PROPERTIES LABELS ${Q_PROGRAM})\n")
  endif()
  # Written aside and renamed into place: another ctest run may be reading it right now.
  file(WRITE "${Q_OUTPUT}.${run}" "${script}")
  file(RENAME "${Q_OUTPUT}.${run}" "${Q_OUTPUT}")
endfunction()

cmake_policy(POP)
