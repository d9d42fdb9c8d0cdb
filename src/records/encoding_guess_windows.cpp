// On Windows a file of even evidence is taken to be GBK's family, as the
// system's own programs write it, whatever code page the console has.
#include "records/encoding_guess.h"
#include "records/text_codec.h"

TextEncoding evenEvidenceEncoding(TextEncoding console) { return gbFileEncoding(console); }
