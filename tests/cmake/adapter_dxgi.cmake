# A dxgi.dll with one adapter whose description has no NUL, to put in a test machine's system32
# in place of Wine's. It lands in test-programs/adapter_dxgi/dxgi.dll, apart from the planted one.
if(WIN32)
  add_library(adapter_dxgi SHARED "${CMAKE_CURRENT_SOURCE_DIR}/programs/dll/adapter_dxgi.cpp")
  set_target_properties(adapter_dxgi PROPERTIES
    OUTPUT_NAME dxgi PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-programs/adapter_dxgi"
    ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/adapter_dxgi")
  target_compile_definitions(adapter_dxgi PRIVATE WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
  target_link_libraries(adapter_dxgi PRIVATE specprobe_warnings)
endif()
