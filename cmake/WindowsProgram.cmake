# The shipped Windows program: GUI subsystem (WIN32), static, stripped, with a manifest and a
# version resource. Only system DLLs remain as imports.
enable_language(RC)
configure_file("${PROJECT_SOURCE_DIR}/src/main/specprobe.rc.in" "${PROJECT_BINARY_DIR}/specprobe.rc" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/src/main/specprobe.manifest.in"
               "${PROJECT_BINARY_DIR}/specprobe.manifest" @ONLY)
target_sources(specprobe PRIVATE "${PROJECT_BINARY_DIR}/specprobe.rc")
set_target_properties(specprobe PROPERTIES WIN32_EXECUTABLE ON)
target_compile_options(specprobe_core PRIVATE -ffunction-sections -fdata-sections)
target_compile_options(specprobe_platform PRIVATE -ffunction-sections -fdata-sections)
# No link time in the PE header (its checksum follows it), so the same sources give the same exe.
target_link_options(specprobe PRIVATE -s -Wl,--gc-sections -Wl,--no-insert-timestamp)

add_custom_command(TARGET specprobe POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -DFILE=$<TARGET_FILE:specprobe> -P "${PROJECT_SOURCE_DIR}/cmake/PrintSize.cmake"
  VERBATIM)
