// The end-to-end tests' main: the tests of this run's mode only. A test
// declared for other modes (TEST_IN_MODES) is left out of the filter, so
// that it is neither listed, and so never registered with CTest in this
// mode, nor run.
#include <string>

#include <gtest/gtest.h>

#include "program_runner.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string filter = GTEST_FLAG_GET(filter);
  char separator = filter.find('-') == std::string::npos ? '-' : ':';
  for (const std::string& name : testsOutside(runMode())) {
    filter += separator + name;
    separator = ':';
  }
  GTEST_FLAG_SET(filter, filter);
  return RUN_ALL_TESTS();
}
