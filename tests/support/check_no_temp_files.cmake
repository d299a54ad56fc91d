# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a temporary file of the imaging layer, or the command line's copy of a picture read
# from standard input, is left in FOLDER.
file(GLOB left "${FOLDER}/IMG-*.tmp" "${FOLDER}/imtemp-*.tmp" "${FOLDER}/orvandel-stdin-*")
if(left)
    message(FATAL_ERROR "temporary files left behind: ${left}")
endif()
message(STATUS "no temporary file left in ${FOLDER}")
