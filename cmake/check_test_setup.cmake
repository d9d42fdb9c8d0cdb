# What a new machine needs to build and to test, checked in scratch trees
# of the sources:
# - with Ninja, cmark and libcmark hidden (a PATH of every program but
#   those, no CMAKE_GENERATOR, and the system's include folder out of CMake's
#   search), the program preset configures with CMake's default generator
#   and builds the program; `cmake --install` then installs it and says
#   which documents it left out, and the docs target stops naming the
#   Debian packages of cmark and libcmark;
# - with GoogleTest hidden from CMake, the program preset still configures
#   (the program needs no test library), and the test preset stops with an
#   error that names the Debian package to install, never goes on with the
#   tests left out.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P check_test_setup.cmake
file(REMOVE_RECURSE ${WORK_DIR})

# The PATH without Ninja and cmark.
set(bin ${WORK_DIR}/bin)
file(MAKE_DIRECTORY ${bin})
string(REPLACE ":" ";" path "$ENV{PATH}")
foreach(folder IN LISTS path)
  # Not /usr/bin/[, which would end CMake's list.
  file(GLOB programs LIST_DIRECTORIES false "${folder}/[a-zA-Z0-9_]*")
  foreach(program IN LISTS programs)
    cmake_path(GET program FILENAME name)
    if(NOT name MATCHES "^(ninja|ninja-build|samu|cmark)$" AND NOT EXISTS ${bin}/${name})
      file(CREATE_LINK ${program} ${bin}/${name} RESULT ignored SYMBOLIC)
    endif()
  endforeach()
endforeach()
set(bare ${CMAKE_COMMAND} -E env PATH=${bin} --unset=CMAKE_GENERATOR)
set(tree ${WORK_DIR}/bare)
# CMake's own list of system folders would find them all the same.
execute_process(COMMAND ${bare} ${CMAKE_COMMAND} --preset program -B ${tree} -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
                        -DCMAKE_IGNORE_PATH=/usr/include
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the program preset does not configure without Ninja and cmark:\n${out}${err}")
endif()
execute_process(COMMAND ${bare} ${CMAKE_COMMAND} --build ${tree} --target gradebook
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the program does not build without Ninja and cmark:\n${out}${err}")
endif()
execute_process(COMMAND ${bare} ${CMAKE_COMMAND} --install ${tree} --prefix ${WORK_DIR}/installed
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK_DIR}/installed/bin/gradebook)
  message(FATAL_ERROR "the program built without cmark does not install:\n${out}${err}")
endif()
if(NOT out MATCHES "Left out: [^\n]*使用说明\\.html: it needs cmark[^\n]*apt-get install cmark libcmark-dev")
  message(FATAL_ERROR "the install without cmark does not say that it left the guide's web page out:\n${out}${err}")
endif()
execute_process(COMMAND ${bare} ${CMAKE_COMMAND} --build ${tree} --target docs
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT "${out}${err}" MATCHES "The docs target needs cmark[^\n]*apt-get install cmark libcmark-dev")
  message(FATAL_ERROR "the docs target without cmark does not stop and name it:\n${out}${err}")
endif()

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
