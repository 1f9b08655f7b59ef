# The origin of the report web application. A packager sets it, for example
#   cmake --preset windows -DREPORT_BASE_URL=https://report.example.org
# The address is handed to the Windows shell without escaping, so anything but a plain https
# origin is refused here, and again by the compiler.
set(REPORT_BASE_URL "https://example.com" CACHE STRING
    "HTTPS origin of the report page: https://host[:port], no path, query or trailing slash")

set(_label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
if(NOT REPORT_BASE_URL MATCHES "^https://${_label}(\\.${_label})*(:[0-9]+)?$")
  message(FATAL_ERROR "REPORT_BASE_URL must be https:// followed by a host of letters, digits, "
                      "'.' and '-' and an optional :port, with no path, query or trailing slash; "
                      "got '${REPORT_BASE_URL}'")
endif()
if(REPORT_BASE_URL MATCHES ":([0-9]+)$")
  if(CMAKE_MATCH_1 LESS 1 OR CMAKE_MATCH_1 GREATER 65535)
    message(FATAL_ERROR "REPORT_BASE_URL has a port outside 1 to 65535: '${REPORT_BASE_URL}'")
  endif()
endif()
unset(_label)
