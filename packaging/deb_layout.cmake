# Run by CPack on the staged files before it makes the Debian package: the programs into games/,
# stripped of the sections a package leaves out (as dh_strip does), the manual pages and the
# changelog compressed as Debian keeps them.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}")
  message(FATAL_ERROR "The staged files are not in ${root}")
endif()

set(games "${root}/games")
file(MAKE_DIRECTORY "${games}")
foreach(program karmu karmu_replay)
  set(staged "${root}/${CPACK_KARMU_PROGRAM_DIR}/${program}")
  if(EXISTS "${staged}" AND NOT "${CPACK_KARMU_PROGRAM_DIR}" STREQUAL "games")
    file(RENAME "${staged}" "${games}/${program}")
  endif()
  if(EXISTS "${games}/${program}")
    execute_process(COMMAND "${CPACK_KARMU_STRIP}" --remove-section=.comment --remove-section=.note
                            --strip-unneeded "${games}/${program}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Cannot strip ${games}/${program}")
    endif()
  endif()
endforeach()
file(GLOB left "${root}/${CPACK_KARMU_PROGRAM_DIR}/*")
if(NOT left AND NOT "${CPACK_KARMU_PROGRAM_DIR}" STREQUAL "games")
  file(REMOVE_RECURSE "${root}/${CPACK_KARMU_PROGRAM_DIR}")
endif()

# gzip -9n: the best compression, without the file's name and time (a package built twice is the same).
file(GLOB pages "${root}/${CPACK_KARMU_MAN_DIR}/*.6")
foreach(file ${pages} "${root}/${CPACK_KARMU_DOC_DIR}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Cannot compress ${file}")
  endif()
endforeach()
