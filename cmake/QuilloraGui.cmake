# The window toolkit and the harness of the GUI tests.
#
# quillora_wx: wxWidgets with its headers as system headers, so the toolkit's own warnings
# never fail a -Werror build. quillora_gui_folder_tests(PREFIX [PATTERN glob] LIBS ...): one
# executable per *_test.cpp of the folder (per file matching the glob when given), each with
# the harness's main (one wxApp per executable), run by CTest as one test under a private X
# server, labelled "gui" and with its own name.
include_guard(GLOBAL)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS webview propgrid richtext html adv core base)

if(NOT TARGET quillora_wx)
  add_library(quillora_wx INTERFACE)
  target_include_directories(quillora_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(quillora_wx INTERFACE ${wxWidgets_DEFINITIONS}
    $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
  target_compile_options(quillora_wx INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(quillora_wx INTERFACE ${wxWidgets_LIBRARIES})
endif()

find_program(QUILLORA_XVFB_RUN xvfb-run REQUIRED)

function(quillora_gui_folder_tests prefix)
  cmake_parse_arguments(Q "" "PATTERN" "LIBS" ${ARGN})
  if(NOT QUILLORA_TESTS)
    return()
  endif()
  if(NOT Q_PATTERN)
    set(Q_PATTERN "*_test.cpp")
  endif()
  if(NOT TARGET quillora_gui_test_main)
    file(GLOB harness CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/Quillora/gui/harness/*.cpp)
    add_library(quillora_gui_test_main STATIC ${harness})
    target_include_directories(quillora_gui_test_main PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(quillora_gui_test_main PRIVATE
      QUILLORA_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots")
    # The harness reads the screen straight from the X server.
    pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
    target_link_libraries(quillora_gui_test_main PRIVATE quillora_warnings PkgConfig::X11
      PUBLIC quillora_gui_base quillora_wx GTest::gtest GTest::gmock)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${Q_PATTERN})
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(name ${prefix}_${base})
    add_executable(${name} ${src})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE quillora_warnings ${Q_LIBS} quillora_gui_test_main)
    target_compile_options(${name} PRIVATE ${QUILLORA_TEST_COMPILE_OPTIONS})
    quillora_pch_user(${name} test)
    # One CTest test per executable: one X server and one wxApp for all its cases. The
    # time-out ends a test that hangs in spite of the harness's fall-back dialog hook.
    # WebKit draws into the X window itself (not off-screen), so screenshots show pages.
    add_test(NAME ${name} COMMAND ${QUILLORA_XVFB_RUN} -a $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "gui;${name}" TIMEOUT 300
      ENVIRONMENT "QUILLORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};WEBKIT_DISABLE_COMPOSITING_MODE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/Quillora/gui/harness/lsan.supp:print_suppressions=0")
  endforeach()
endfunction()

# quillora_files_beside(TARGET FOLDER SOURCE): the files of SOURCE (the help pages, the
# About pictures) in FOLDER beside TARGET's program file, where the program looks for
# them. Copied at every build (a few hundred kilobytes), so an edited file never goes stale.
# Several sources may fill one folder.
function(quillora_files_beside target folder source)
  file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${source})
  string(MAKE_C_IDENTIFIER "${target}_${folder}_${from}" copy)
  add_custom_target(${copy} ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} $<TARGET_FILE_DIR:${target}>/${folder})
  add_dependencies(${target} ${copy})
endfunction()
