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

/// True when a locale whose codeset is `codeset` (in any case) has the
/// block character U+2588: "UTF-8" (or "UTF8"), "GBK", "CP936" and
/// "GB18030". GB2312 (EUC-CN) lacks it, as do ASCII and the other sets.
bool codesetShowsBlocks(std::string_view codeset);

/// True when the Windows code page `codePage` is one the program writes the
/// block character U+2588 in: 65001 (UTF-8), 936 (GBK) and 54936 (GB18030).
bool codePageShowsBlocks(unsigned codePage);
