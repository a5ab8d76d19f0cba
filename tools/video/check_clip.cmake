# Makes the README's clip again from its demo and compares it with the committed file, byte for
# byte. Run with -DREPLAY=karmu_replay -DDEMO=... -DCLIP=committed file -DOUT=new file -DOPTIONS="...".
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
execute_process(COMMAND ${REPLAY} ${options} --video ${OUT} ${DEMO} RESULT_VARIABLE made OUTPUT_QUIET)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "karmu_replay could not make the clip from ${DEMO}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${CLIP} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${CLIP} is not what ${DEMO} makes now; `cmake --build build --target readme_clip` makes it again")
endif()
