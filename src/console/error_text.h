// Saying in a few words why a file operation failed.
#pragma once

#include <string>

#include "console/texts.h"

/// Returns the text for the errno-style code `error`: one of the usual
/// reasons, or `text::kErrorOther`, whose {code} is to be the code itself.
text::Id errorText(int error);

/// Returns why a file operation failed with `error`, in the words of
/// `texts` (the console's table): `errorText`'s text with its {code} filled.
std::string errorReasonText(int error, const text::Table& texts);
