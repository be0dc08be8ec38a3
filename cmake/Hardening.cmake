# Debian's hardening flags for the optimised builds (the dev build the
# package is made from, and the release build): the console parses serial and
# network input, so a stack smash or a wild write should stop the program
# rather than run on. Debug and sanitizer builds keep their own checks.
option(VEXA_HARDEN "Build optimised configurations with Debian's hardening flags" ON)
if(VEXA_HARDEN AND NOT VEXA_SANITIZE AND NOT VEXA_FUZZ)
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options(
    "$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>"
    "$<${optimised}:-fstack-protector-strong>" "$<${optimised}:-fstack-clash-protection>"
    "$<${optimised}:-Wformat>" "$<${optimised}:-Werror=format-security>")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_compile_options("$<${optimised}:-fcf-protection>")
  endif()
  add_link_options("$<${optimised}:LINKER:-z,relro>" "$<${optimised}:LINKER:-z,now>")
endif()
