# fake_tool once more as a windowless (GUI-subsystem) program: Wine starts no console host for
# it, which makes a start about three times cheaper. For tests that start a stand-in a thousand
# times.
if(WIN32)
  add_executable(fake_tool_windowless WIN32 "${CMAKE_CURRENT_SOURCE_DIR}/programs/fake_tool.cpp")
  target_link_libraries(fake_tool_windowless PRIVATE specprobe_core specprobe_warnings)
  set_target_properties(fake_tool_windowless PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-programs")
endif()
