# What every test program is built with.
# - GoogleTest's header and the standard library's heaviest ones are compiled once, with the shared
#   test helpers (karmu_test_support), and every test program of the build reuses that compiled
#   header: each test file starts from it instead of parsing them again.
# - The tests' own code is compiled with -Og in the optimised builds, in half the time of -O2, and
#   with -O0 in Debug builds (the sanitizer build compiles everything else with -O1); the code they
#   test is in the libraries, built as the build type says.

set(KARMU_TEST_HEADERS <gtest/gtest.h> <algorithm> <array> <chrono> <cstdint> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <set> <string> <vector>)
set(KARMU_TEST_CODE_OPTIONS $<IF:$<CONFIG:Debug>,-O0,-Og>)

# karmu_test_headers(TARGET): TARGET (the shared test helpers) compiles the test headers.
function(karmu_test_headers target)
  target_compile_options(${target} PRIVATE ${KARMU_TEST_CODE_OPTIONS})
  target_precompile_headers(${target} PRIVATE ${KARMU_TEST_HEADERS})
endfunction()

# karmu_test_program(TARGET): TARGET is a GoogleTest program; it links GoogleTest and its main and
# starts each of its files from the compiled test headers.
function(karmu_test_program target)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_options(${target} PRIVATE ${KARMU_TEST_CODE_OPTIONS})
  # GCC takes a compiled header made without the macros a program defines for itself (KARMU_GAME
  # and the like), which the headers never read; other compilers get one of the program's own.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(GLOBAL APPEND PROPERTY karmu_test_programs ${target})
  else()
    target_precompile_headers(${target} PRIVATE ${KARMU_TEST_HEADERS})
  endif()
endfunction()

# Some test programs (the page's) are defined before the helpers: each reuses their compiled
# header once the top folder has defined every target.
function(karmu_reuse_test_headers)
  get_property(programs GLOBAL PROPERTY karmu_test_programs)
  foreach(target ${programs})
    target_precompile_headers(${target} REUSE_FROM karmu_test_support)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL karmu_reuse_test_headers)
