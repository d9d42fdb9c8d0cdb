// The encodings that names and sexes can be typed, stored and shown in. The
// console decides which one at start-up; the loader and the console both cut
// over-long words by it.
#pragma once

/// The encodings the program knows how to cut a word in.
enum class TextEncoding {
  kUtf8,     ///< UTF-8 (also what any other console is treated as)
  kGbk,      ///< GBK, code page 936 (GB2312 consoles too): one- and two-byte characters
  kGb18030,  ///< GB18030, code page 54936: GBK's characters and four-byte ones
};
