# Fails when any C or C++ source of the project is not as clang-format
# (.clang-format) would write it. Run by the lint.clang-format test:
#   cmake -DCLANG_FORMAT=<clang-format> -DSOURCE_DIR=<project> -P check_format.cmake
file(GLOB_RECURSE sources LIST_DIRECTORIES false
     ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp
     ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp
     ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/fuzz/*.cpp
     ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.c ${SOURCE_DIR}/bench/*.cpp
     ${SOURCE_DIR}/tools/*.cpp)
list(SORT sources)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format would change the files above: run clang-format -i on them")
endif()
list(LENGTH sources count)
message(STATUS "${count} files as clang-format writes them")
