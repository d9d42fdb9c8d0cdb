// On Linux a file of even evidence is taken to be the console's.
#include "records/encoding_guess.h"

TextEncoding evenEvidenceEncoding(TextEncoding console) { return console; }
