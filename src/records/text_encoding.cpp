/*
 * Holds one process-wide encoding, UTF-8 until the setter replaces it.
 */
#include "records/text_encoding.h"

namespace {

TextEncoding current = TextEncoding::kUtf8;

}  // namespace

void setStoredEncoding(TextEncoding encoding) { current = encoding; }

TextEncoding storedEncoding() { return current; }
