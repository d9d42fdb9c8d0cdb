# The test presets' one test, all-tests: runs every other test of the tree
# in a ctest of its own with a job per processor, then names, one line for
# each, the groups of tests that this machine cannot run and what would run
# them, as the configure steps of the tree (and of its sanitized tree) found
# them, and each test that skipped with its reason.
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
# The logs written after this mark are this run's: the tree's, and its
# sanitized tree's when the sanitized test ran.
set(mark ${TREE}/Testing/Temporary/all-tests-start)
file(TOUCH ${mark})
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
# Each test that skipped, with the reason it gave (GoogleTest's line after
# "file:line: Skipped"), from the logs of this run: no test skips without
# saying why on this machine (a missing tool, a right the run lacks).
set(skips "")
foreach(log ${TREE}/Testing/Temporary/LastTest.log ${TREE}/sanitized/Testing/Temporary/LastTest.log)
  if(NOT EXISTS ${log} OR ${mark} IS_NEWER_THAN ${log})
    continue()
  endif()
  file(READ ${log} content)
  # List separators and brackets in a test's output are not the list's.
  string(REGEX REPLACE "[][;]" "_" content "${content}")
  string(REGEX MATCHALL "[0-9]+/[0-9]+ Testing: [^\n]*\n|: Skipped\n[^\n]*" items "${content}")
  set(test "")
  foreach(item IN LISTS items)
    if(item MATCHES "Testing: ([^\n]*)\n")
      set(test ${CMAKE_MATCH_1})
    elseif(item MATCHES ": Skipped\n(.*)")
      list(APPEND skips "skipped here: ${test} — ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
if(skips)
  list(REMOVE_DUPLICATES skips)
  list(JOIN skips "\n" skips)
  message("\nSkipped on this machine, each with the reason it gave:\n${skips}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest --test-dir ${TREE}: ${status}")
endif()
