# A planted dxgi.dll that records being loaded, and a program that loads dxgi.dll the careless
# way to show the planted copy would be found. Both land beside the other test programs.
if(WIN32)
  add_library(fake_dxgi SHARED "${CMAKE_CURRENT_SOURCE_DIR}/programs/dll/fake_dxgi.cpp")
  set_target_properties(fake_dxgi PROPERTIES
    OUTPUT_NAME dxgi PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-programs")
  target_compile_definitions(fake_dxgi PRIVATE WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
  target_link_libraries(fake_dxgi PRIVATE specprobe_warnings)

  add_executable(plain_dxgi_loader "${CMAKE_CURRENT_SOURCE_DIR}/programs/dll/plain_dxgi_loader.cpp")
  set_target_properties(plain_dxgi_loader PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-programs")
  target_compile_definitions(plain_dxgi_loader PRIVATE WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
  target_link_libraries(plain_dxgi_loader PRIVATE specprobe_warnings)
endif()
