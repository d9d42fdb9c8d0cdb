# Compiles one-line sources with the include roots of each layer, as the
# layer's own sources are compiled: a header of the layer itself or of one
# below it must be found, and one of a layer above it must not.
#   cmake -DCXX=... -DLAYERS=<build>/layers -DWORK_DIR=... -P check_layers.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
# layer | the include roots it compiles with | header | found?
set(cases
    "records|gradebook_records|records/node.h|1"
    "records|gradebook_records|console/texts.h|0"
    "records|gradebook_records|platform/system.h|0"
    "console|gradebook_console,gradebook_records|records/node.h|1"
    "console|gradebook_console,gradebook_records|console/texts.h|1"
    "console|gradebook_console,gradebook_records|platform/system.h|0")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 layer)
  list(GET case 1 roots)
  list(GET case 2 header)
  list(GET case 3 expected)
  string(REPLACE "," ";" roots "${roots}")
  set(flags "")
  foreach(root IN LISTS roots)
    list(APPEND flags -I${LAYERS}/${root})
  endforeach()
  string(MAKE_C_IDENTIFIER "${layer}_${header}" name)
  file(WRITE ${WORK_DIR}/${name}.cpp "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${WORK_DIR}/${name}.cpp
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(found 1)
  else()
    set(found 0)
  endif()
  if(NOT found EQUAL expected)
    string(APPEND failures "  the ${layer} layer ${header}: found ${found}, expected ${expected}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "a layer sees what it may not, or misses what it may:\n${failures}")
endif()
