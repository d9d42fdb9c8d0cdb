# Compresses one file as Debian wants its manual pages and changelog: the
# best compression, and no name or time stamp in the header, so that the
# same input always gives the same bytes.
#   cmake -DINPUT=... -DOUTPUT=... -DGZIP=... -P gzip_file.cmake
execute_process(COMMAND ${GZIP} -9 -n -c ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${status}")
endif()
