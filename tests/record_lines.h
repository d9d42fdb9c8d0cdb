// Records as the lines of a data file, for comparing lists, and freeing a
// list: shared by the tests, the fuzz targets and the benchmarks.
#pragma once

#include <string>
#include <vector>

#include "records/node.h"

/// Returns `node` as its data-file line, without the line end.
std::string recordLine(const Node& node);

/// Returns the records after `head` as data-file lines, in list order.
std::vector<std::string> recordLines(const Node& head);

/// Frees every record after `head` and empties the list. Returns nothing.
void freeRecords(Node& head);
