# Test programs that take their arguments through wmain, so the C runtime hands them over as
# UTF-16 exactly as it split them.
if(MINGW)
  foreach(name IN ITEMS echo_args start_stand_in)
    if(TARGET ${name})
      target_link_options(${name} PRIVATE -municode)
    endif()
  endforeach()
endif()
if(WIN32 AND TARGET start_stand_in)
  target_link_libraries(start_stand_in PRIVATE shell32)
endif()
