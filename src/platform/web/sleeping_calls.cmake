# Asyncify instruments only the functions that can be on the stack while the page sleeps. Which
# they are, sleeping_calls.py reads from the program linked once without Asyncify (karmu_calls, its
# functions named), following calls through pointers by their types; the page is then linked with
# that list, and checked: a function that can be on the stack during a sleep and was left as it
# was fails the build. The functions in no_waits are taken as never on the stack then. Without
# Python or Binaryen (wasm-dis, wasm-opt), Asyncify instruments whatever might call a sleep through
# a pointer, less those.
find_package(Python3 COMPONENTS Interpreter)
find_program(KARMU_WASM_DIS wasm-dis)
if(NOT (Python3_Interpreter_FOUND AND KARMU_WASM_DIS AND KARMU_WASM_OPT))
  message(STATUS "No Python or Binaryen: Asyncify instruments all that might sleep but no_waits")
  target_link_options(karmu PRIVATE "-sASYNCIFY_REMOVE=[${no_waits}]")
  return()
endif()
set(calls ${CMAKE_CURRENT_BINARY_DIR}/calls)
set(sleeping_calls ${CMAKE_CURRENT_SOURCE_DIR}/sleeping_calls.py)
file(CONFIGURE OUTPUT ${calls}/never_sleep.txt CONTENT "${no_waits}\n")

# The same program without Asyncify, with the function tables Asyncify's program has (DYNCALLS).
add_executable(karmu_calls page_main.cpp page_files.cpp)
target_compile_options(karmu_calls PRIVATE -Oz -fno-rtti -flto)
target_compile_definitions(karmu_calls PRIVATE ${page_definitions})
target_link_libraries(karmu_calls PRIVATE karmu_browser karmu_page_assets karmu_program)
target_link_options(karmu_calls PRIVATE ${page_link_options} --profiling-funcs -sDYNCALLS=1)
set_target_properties(karmu_calls PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${calls} SUFFIX .js
  LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/page_library.js" CXX_LINKER_LAUNCHER "${page_linker_launcher}")
add_custom_command(OUTPUT ${calls}/sleeping.txt
  COMMAND ${KARMU_WASM_DIS} ${calls}/karmu_calls.wasm -o ${calls}/karmu_calls.wat
  COMMAND Python3::Interpreter ${sleeping_calls} list ${calls}/karmu_calls.wat ${calls}/never_sleep.txt
    ${calls}/sleeping.txt
  DEPENDS karmu_calls ${sleeping_calls} ${calls}/never_sleep.txt
  COMMENT "Listing the functions that can be on the stack during a sleep" VERBATIM)
add_custom_target(sleeping_calls DEPENDS ${calls}/sleeping.txt)
add_dependencies(karmu sleeping_calls)

# The page keeps its functions' names until the size pass after it (which drops them), for the check.
target_link_options(karmu PRIVATE --profiling-funcs -sASYNCIFY_ONLY=@${calls}/sleeping.txt)
set_property(TARGET karmu APPEND PROPERTY LINK_DEPENDS ${calls}/sleeping.txt)
add_custom_command(TARGET karmu POST_BUILD
  COMMAND ${KARMU_WASM_DIS} ${site}/karmu.wasm -o ${calls}/karmu.wat
  COMMAND Python3::Interpreter ${sleeping_calls} check ${calls}/karmu.wat ${calls}/never_sleep.txt
  COMMENT "Checking that Asyncify instrumented every function that can be on the stack during a sleep" VERBATIM)
