# Precompiled headers.
#
# Every library and test of the project is compiled against one of four shared header
# images: the standard library; that plus wxWidgets; that plus GoogleTest; and all three.
# Half of a GUI source's compile time is spent reading the toolkit's headers, and a test
# reads GoogleTest's before its first line, so reading them once per build pays.
#
# The image a target reuses is chosen from what it links, after every target exists
# (quillora_use_precompiled_headers() at the end of the top-level list). GCC takes an image
# only when the macros it was made with are defined alike in the user and the user defines
# nothing the headers test; every image is therefore made with the fewest flags its users
# share, and a source that still differs is compiled from the headers as before, with a
# warning that is not turned into an error.
#
# The images are used in every build, with or without a compiler cache, so a developer's
# build sees what CI's sees: GCC 12's flow warnings change with the inlining that an image
# brings. ccache reuses objects built against an image when its sloppiness setting has
# pch_defines,time_macros.
include_guard(GLOBAL)

option(QUILLORA_PCH "Compile against precompiled standard, toolkit and test headers" ON)

# quillora_pch_user(TARGET KIND): KIND is "library" or "test"; the toolkit part is found
# from the target's links. A target whose property QUILLORA_NO_PCH is set reads its
# headers itself.
function(quillora_pch_user target kind)
  set_property(GLOBAL APPEND PROPERTY QUILLORA_PCH_USERS "${target}:${kind}")
endfunction()

# True in OUT when ITEM is quillora_wx or passes it on through its interface, so that a
# target linking ITEM compiles with the toolkit's flags. Link-only entries carry no compile
# flags, so they are not followed.
function(_quillora_interface_has_wx item out)
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" bare "${item}")
  if(NOT bare STREQUAL item OR NOT TARGET "${item}")
    set(${out} FALSE PARENT_SCOPE)
    return()
  endif()
  get_target_property(real "${item}" ALIASED_TARGET)
  if(real)
    set(item ${real})
  endif()
  if(item STREQUAL "quillora_wx")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  get_property(known GLOBAL PROPERTY QUILLORA_PCH_WX_${item} SET)
  if(known)
    get_property(answer GLOBAL PROPERTY QUILLORA_PCH_WX_${item})
    set(${out} ${answer} PARENT_SCOPE)
    return()
  endif()
  _quillora_links_have_wx(${item} INTERFACE_LINK_LIBRARIES answer)
  set_property(GLOBAL PROPERTY QUILLORA_PCH_WX_${item} ${answer})
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

# True in OUT when one of the links in TARGET's PROPERTY passes the toolkit on.
function(_quillora_links_have_wx target property out)
  get_target_property(links "${target}" ${property})
  if(links)
    foreach(link IN LISTS links)
      _quillora_interface_has_wx("${link}" has)
      if(has)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endif()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# One header image: an object library of an empty source whose compile flags are those its
# users share. Libraries are position-independent code, programs position-independent
# executables; GCC refuses an image made with the other setting.
function(_quillora_pch_image name)
  # Kept, so that the hidden-symbol twin of the image is made from the same arguments.
  set_property(GLOBAL PROPERTY QUILLORA_PCH_ARGS_${name} "${ARGN}")
  cmake_parse_arguments(Q "PROGRAM" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  set(source ${PROJECT_BINARY_DIR}/pch/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "")
  endif()
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${name} PRIVATE quillora_warnings ${Q_LIBS})
  target_compile_options(${name} PRIVATE ${Q_OPTIONS})
  if(Q_PROGRAM)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE -fPIE)
  endif()
  target_precompile_headers(${name} PRIVATE ${Q_HEADERS})
endfunction()

# True in OUT when TARGET compiles with hidden symbols (its visibility preset or the flag),
# which its image must share: clang refuses an image made with the default visibility.
function(_quillora_hidden_visibility target out)
  get_target_property(preset ${target} CXX_VISIBILITY_PRESET)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(preset STREQUAL "hidden" OR "-fvisibility=hidden" IN_LIST options)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(quillora_use_precompiled_headers)
  if(NOT QUILLORA_PCH)
    return()
  endif()
  # The standard headers most of the sources include.
  set(standard <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring>
      <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set>
      <sstream> <string> <string_view> <thread> <utility> <vector>)
  _quillora_pch_image(quillora_pch_library HEADERS ${standard})
  if(TARGET quillora_wx)
    _quillora_pch_image(quillora_pch_library_wx HEADERS ${standard} <wx/wx.h> LIBS quillora_wx)
  endif()
  if(QUILLORA_TESTS AND TARGET GTest::gtest)
    _quillora_pch_image(quillora_pch_test PROGRAM HEADERS ${standard} <gtest/gtest.h>
      LIBS GTest::gtest OPTIONS ${QUILLORA_TEST_COMPILE_OPTIONS})
    if(TARGET quillora_wx)
      _quillora_pch_image(quillora_pch_test_wx PROGRAM
        HEADERS ${standard} <wx/wx.h> <gtest/gtest.h>
        LIBS quillora_wx GTest::gtest OPTIONS ${QUILLORA_TEST_COMPILE_OPTIONS})
    endif()
  endif()

  get_property(users GLOBAL PROPERTY QUILLORA_PCH_USERS)
  foreach(user IN LISTS users)
    string(REPLACE ":" ";" parts "${user}")
    list(GET parts 0 target)
    list(GET parts 1 kind)
    get_target_property(own_headers ${target} QUILLORA_NO_PCH)
    if(own_headers)
      continue()
    endif()
    _quillora_links_have_wx(${target} LINK_LIBRARIES wx)
    set(image quillora_pch_${kind})
    if(wx)
      string(APPEND image _wx)
    endif()
    _quillora_hidden_visibility(${target} hidden)
    if(hidden AND TARGET ${image})
      # The same headers with hidden symbols, made the first time a library asks for them.
      if(NOT TARGET ${image}_hidden)
        get_property(arguments GLOBAL PROPERTY QUILLORA_PCH_ARGS_${image})
        _quillora_pch_image(${image}_hidden ${arguments})
        set_target_properties(${image}_hidden PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
      endif()
      string(APPEND image _hidden)
    endif()
    if(TARGET ${image})
      target_precompile_headers(${target} REUSE_FROM ${image})
      target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
    endif()
  endforeach()
endfunction()
