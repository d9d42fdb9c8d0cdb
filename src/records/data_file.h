// The data file "studentInfo.txt": one line per record, in list order,
// "id name sex chinese math english total", fields separated by one space.
// Its load (data_file_load.h), the decision of its encoding
// (encoding_decision.h), its save (data_file_save.h) and the copies kept
// beside it (kept_copies.h).
#pragma once

#include "records/data_file_load.h"
#include "records/data_file_names.h"
#include "records/data_file_save.h"
