// Putting the records of a list in the order of one of their fields, for a
// listing that is asked for in that order.
#pragma once

#include "records/node.h"

/// An order of the records: the list's own, or that of one field. Scores
/// and the total run highest first; the number ascending; the name and the
/// sex ascending by their bytes as stored (not by pronunciation).
enum class RecordOrder { kList, kId, kName, kSex, kChinese, kMath, kEnglish, kTotal };

/// Relinks the records after `head` into `order`. Records that the order
/// finds equal keep the order they had (a stable sort); kList changes
/// nothing. Takes time in proportion to n log n, and memory for a pointer a
/// record.
void sortRecords(Node* head, RecordOrder order);
