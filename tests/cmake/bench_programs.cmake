# Programs of the Windows budgets benchmark (scripts/bench-windows.sh), built into bench/:
#   floor           makes specprobe's system calls and starts its programs the same way, and
#                   does nothing else: the floor its run time and memory are measured against;
#   desktop_holder  keeps the prefix's desktop alive between the measured runs.
if(WIN32 AND TARGET specprobe)
  set(SPECPROBE_BENCH_DIR "${PROJECT_SOURCE_DIR}/bench")

  add_executable(floor "${SPECPROBE_BENCH_DIR}/floor_windows.cpp")
  target_include_directories(floor PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_compile_definitions(floor PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601)
  target_link_libraries(floor PRIVATE advapi32 specprobe_warnings)
  # Built like the shipped program: windowless, static, stripped.
  set_target_properties(floor PROPERTIES WIN32_EXECUTABLE ON)
  if(MINGW)
    target_link_options(floor PRIVATE -s -Wl,--gc-sections)
  endif()

  add_executable(desktop_holder "${SPECPROBE_BENCH_DIR}/desktop_holder_windows.cpp")
  target_compile_definitions(desktop_holder PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
  target_link_libraries(desktop_holder PRIVATE user32 specprobe_warnings)
  set_target_properties(desktop_holder PROPERTIES WIN32_EXECUTABLE ON)

  set_target_properties(floor desktop_holder PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
