// Saying in Chinese why a file operation failed.
#pragma once

#include <string>

/// Returns a short Chinese description of the errno-style code `error`,
/// naming the code itself when it is not one of the usual ones.
std::string describeError(int error);
