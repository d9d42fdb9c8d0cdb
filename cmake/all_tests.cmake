# The test presets' one test, all-tests: runs every other test of the tree
# in a ctest of its own with a job per processor, then names, one line for
# each, the groups of tests that this machine cannot run and what would run
# them, as the configure steps of the tree (and of its sanitized tree) found
# them.
# LABELS and SKIP_LABELS, when given, narrow the run to the tests with a
# label that the first matches and without one that the second matches.
#   cmake -DCTEST=... -DTREE=... -DJOBS=... -DLEFT_OUT="file;..." [-DLABELS=re] [-DSKIP_LABELS=re]
#         -P all_tests.cmake
set(narrowed "")
if(LABELS)
  list(APPEND narrowed -L ${LABELS})
endif()
if(SKIP_LABELS)
  list(APPEND narrowed -LE ${SKIP_LABELS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=GRADEBOOK_ALL_TESTS
                        ${CTEST} --test-dir ${TREE} -j ${JOBS} --output-on-failure --no-tests=error ${narrowed}
                RESULT_VARIABLE status)
set(lines "")
foreach(file IN LISTS LEFT_OUT)
  if(EXISTS ${file})
    file(STRINGS ${file} found ENCODING UTF-8)
    list(APPEND lines ${found})
  endif()
endforeach()
list(REMOVE_DUPLICATES lines)
if(lines)
  list(JOIN lines "\n" lines)
  message("\nNot run on this machine (tools/setup-tests, as root, installs what these need):\n${lines}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest --test-dir ${TREE}: ${status}")
endif()
