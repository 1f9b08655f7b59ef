# Test programs that take their arguments through wmain, so the C runtime hands them over as
# UTF-16 exactly as it split them.
if(MINGW AND TARGET echo_args)
  target_link_options(echo_args PRIVATE -municode)
endif()
