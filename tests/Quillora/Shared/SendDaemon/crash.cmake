# The child process of the crash test, and its path for the test that starts it.
if(TARGET senddaemon_Crash_test)
  add_executable(senddaemon_crash_child ${CMAKE_CURRENT_SOURCE_DIR}/SendDaemonCrashChild.cpp)
  target_include_directories(senddaemon_crash_child PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(senddaemon_crash_child PRIVATE quillora_warnings quillora_senddaemon)
  add_dependencies(senddaemon_Crash_test senddaemon_crash_child)
  target_compile_definitions(senddaemon_Crash_test PRIVATE
    SENDDAEMON_CRASH_CHILD="$<TARGET_FILE:senddaemon_crash_child>")
endif()
