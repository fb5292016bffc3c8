# The window toolkit and the harness of the GUI tests.
#
# quillora_wx: wxWidgets with its headers as system headers, so the toolkit's own warnings
# never fail a -Werror build. quillora_gui_folder_tests: the window tests of a folder.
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

# The harness's main and helpers, made once for all GUI test programs.
function(_quillora_gui_test_main)
  if(TARGET quillora_gui_test_main)
    return()
  endif()
  file(GLOB harness CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/Quillora/gui/harness/*.cpp)
  add_library(quillora_gui_test_main STATIC EXCLUDE_FROM_ALL ${harness})
  target_include_directories(quillora_gui_test_main PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(quillora_gui_test_main PRIVATE
    QUILLORA_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots")
  # The harness reads the screen straight from the X server.
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  target_link_libraries(quillora_gui_test_main PRIVATE quillora_warnings PkgConfig::X11
    PUBLIC quillora_gui_base quillora_wx GTest::gtest GTest::gmock)
endfunction()

# quillora_gui_folder_tests(PREFIX [PATTERN glob ...] LIBS ...): the window tests of the
# folder (its *_test.cpp files, or those matching the globs) as one program PREFIX_tests
# with the harness's main (one wxApp per program). Each file is one CTest test, PREFIX_<file>,
# that runs its tests under a private X server (xvfb-run -a), labelled "gui"; the time-out
# ends a test that hangs in spite of the harness's fall-back dialog hook. WebKit draws into
# the X window itself (not off-screen), so screenshots show pages.
function(quillora_gui_folder_tests prefix)
  cmake_parse_arguments(Q "" "" "PATTERN;LIBS" ${ARGN})
  _quillora_glob_tests(files ${Q_PATTERN})
  quillora_test_program(${prefix}_tests PREFIX ${prefix} GUI FILES ${files} LIBS ${Q_LIBS})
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
