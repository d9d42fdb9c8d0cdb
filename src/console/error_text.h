// Saying in a few words why a file operation failed.
#pragma once

#include "console/texts.h"

/// Returns the text for the errno-style code `error`: one of the usual
/// reasons, or `text::kErrorOther`, whose {code} is to be the code itself.
text::Id errorText(int error);
