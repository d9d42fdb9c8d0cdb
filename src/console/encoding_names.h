// Which of the program's encodings a system's name or number for a character
// set stands for.
#pragma once

#include <string_view>

#include "records/text_encoding.h"

/// Returns the encoding of a locale whose codeset is `codeset`, as
/// `nl_langinfo(CODESET)` names it (in any case): GB18030 for "GB18030";
/// GBK for "GBK", "GB2312", "CP936" and "EUC-CN"; UTF-8 for anything else.
TextEncoding encodingOfCodeset(std::string_view codeset);

/// Returns the encoding of the Windows code page `codePage`: GBK for 936,
/// GB18030 for 54936, UTF-8 for anything else.
TextEncoding encodingOfCodePage(unsigned codePage);
