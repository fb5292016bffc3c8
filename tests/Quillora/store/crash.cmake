# The child process of the crash tests, and its path for the test that starts it.
if(TARGET store_Crash_test)
  add_executable(store_crash_child ${CMAKE_CURRENT_SOURCE_DIR}/StoreCrashChild.cpp)
  target_include_directories(store_crash_child PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(store_crash_child PRIVATE quillora_warnings quillora_store)
  add_dependencies(store_Crash_test store_crash_child)
  target_compile_definitions(store_Crash_test PRIVATE
    STORE_CRASH_CHILD="$<TARGET_FILE:store_crash_child>")
endif()
