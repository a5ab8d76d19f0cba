# The hardening Debian's dpkg-buildflags gives a package (with hardening=+bindnow): fortified C
# library calls and a stack protector where the code is optimised, a read-only relocation table
# bound at start. Left out of the sanitizer builds, whose checks would clash with the fortified calls.
if(NOT EMSCRIPTEN AND NOT KARMU_SANITIZE)
  set(optimised $<NOT:$<CONFIG:Debug>>)
  add_compile_options($<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>
                      -fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
