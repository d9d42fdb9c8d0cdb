// Writing the records as a roster: a CSV file that Excel, WPS and
// LibreOffice open with a double click, whatever the data file's encoding.
#pragma once

#include <functional>
#include <string_view>

#include "records/node.h"
#include "records/text_encoding.h"

/// Formats the records after `head` as a roster and hands it to
/// `out(bytes)` in blocks of some tens of kilobytes: the UTF-8 byte-order
/// mark, the header row 学号,姓名,性别,语文,数学,英语,总分, then one row for
/// each record in list order, every row ended by `lineEnd` (CR LF in a
/// file). The numbers are written in decimal; the names and sexes, stored
/// in `encoding`, in UTF-8 (a byte that forms no character becomes
/// U+FFFD, see `utf8Text`), quoted as RFC 4180 says and guarded against
/// being run as a formula (`appendGuardedText`). Stops at the first block
/// `out` refuses. Returns 0 or what `out` returned.
int formatRoster(const Node* head, TextEncoding encoding, std::string_view lineEnd,
                 const std::function<int(std::string_view)>& out);
