// Which of the program's encodings a system's name or number for a character
// set stands for.
#pragma once

#include <string_view>

#include "records/text_encoding.h"

/// Returns the encoding of a locale whose codeset is `codeset`, as
/// `nl_langinfo(CODESET)` names it: GBK for "GBK", "GB2312", "GB18030",
/// "CP936" and "EUC-CN" (in any case), UTF-8 for anything else.
TextEncoding encodingOfCodeset(std::string_view codeset);

/// Returns the encoding of the Windows code page `codePage`: GBK for 936
/// and 54936 (GB18030), UTF-8 for anything else.
TextEncoding encodingOfCodePage(unsigned codePage);
