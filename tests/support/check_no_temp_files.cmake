# Fails when a temporary file of the imaging layer is left in FOLDER.
file(GLOB left "${FOLDER}/IMG-*.tmp" "${FOLDER}/imtemp-*.tmp")
if(left)
    message(FATAL_ERROR "temporary files left behind: ${left}")
endif()
message(STATUS "no temporary file left in ${FOLDER}")
