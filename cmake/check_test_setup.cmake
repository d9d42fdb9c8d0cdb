# Configures two scratch trees of the sources with GoogleTest hidden from
# CMake: the program preset must still configure (the program needs no test
# library), and the test preset must stop with an error that names the
# Debian package to install, never go on with the tests left out.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P check_test_setup.cmake
file(REMOVE_RECURSE ${WORK_DIR})
foreach(preset program default)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${preset} -B ${WORK_DIR}/${preset}
                          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                  WORKING_DIRECTORY ${SOURCE_DIR}
                  RESULT_VARIABLE status_${preset} OUTPUT_VARIABLE out_${preset} ERROR_VARIABLE err_${preset})
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT status_program EQUAL 0)
  message(FATAL_ERROR "the program preset needs GoogleTest:\n${out_program}${err_program}")
endif()
if(status_default EQUAL 0)
  message(FATAL_ERROR "the test preset configured without GoogleTest:\n${out_default}${err_default}")
endif()
if(NOT err_default MATCHES "GoogleTest not found.*libgtest-dev")
  message(FATAL_ERROR "the test preset failed without naming libgtest-dev:\n${err_default}")
endif()
