// The encoding that names and sexes are typed, stored and shown in: the
// console's own. The console decides it once at start-up; the loader and the
// console both cut over-long words by it.
#pragma once

/// The encodings the program knows how to cut a word in.
enum class TextEncoding {
  kUtf8,  ///< UTF-8 (also what any other console is treated as)
  kGbk,   ///< GBK, code page 936 (GB2312 and GB18030 consoles too)
};

/// Makes `encoding` the one stored words are in. Returns nothing.
void setStoredEncoding(TextEncoding encoding);

/// Returns the encoding stored words are in; UTF-8 until it is set.
TextEncoding storedEncoding();
