# libFuzzer targets (clang only): each tests/fuzz/fuzz_NAME.cpp is a target checking its own
# properties. ctest runs each briefly from its seed corpus in tests/fuzz/corpus/NAME;
# scripts/fuzz.sh runs them for as long as asked.
option(SPECPROBE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
set(SPECPROBE_FUZZ_SECONDS 5 CACHE STRING "How long ctest runs each fuzz target")

if(SPECPROBE_FUZZ)
  file(GLOB SPECPROBE_FUZZ_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp")
  foreach(source IN LISTS SPECPROBE_FUZZ_SOURCES)
    get_filename_component(name "${source}" NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" corpus "${name}")
    add_executable(${name} "${source}")
    target_link_libraries(${name} PRIVATE specprobe_core specprobe_warnings)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(work "${CMAKE_BINARY_DIR}/fuzz-work/${corpus}")
    file(MAKE_DIRECTORY "${work}" "${CMAKE_BINARY_DIR}/fuzz-artifacts")
    add_test(NAME ${name}
             COMMAND ${name} -max_total_time=${SPECPROBE_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                     -print_final_stats=1 -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-artifacts/${corpus}-
                     "${work}" "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${corpus}")
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
  endforeach()
endif()
