# quillora_folder_library(NAME LIBS ...): the static library of one source folder, made of
# every .cpp in it. A folder with no sources yet is an interface target.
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

# quillora_folder_tests(PREFIX LIBS ...): one test executable per *_test.cpp of the folder,
# named PREFIX_<file>, so a broken test file never stops the others from building. Extra
# CMake snippets (*.cmake) in the folder are included for tests that need more.
function(quillora_folder_tests prefix)
  cmake_parse_arguments(Q "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    quillora_test(${prefix}_${base} SOURCES ${src} LIBS ${Q_LIBS})
  endforeach()
endfunction()

# quillora_add_folders(dir ...): add each folder below the current one that has a CMakeLists.txt.
macro(quillora_add_folders)
  foreach(folder ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
endmacro()
