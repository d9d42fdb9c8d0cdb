/*
 * Chooses the words for a failed file operation in two steps: `errorText` maps the code to a text
 * number, and `errorReasonText` looks that up in the caller's table and fills it. System errno
 * values and the codes of records/disk.h share one switch, so two of them with equal values would
 * not compile.
 */
#include "console/error_text.h"

#include <cerrno>
#include <string>

#include "records/disk.h"

text::Id errorText(int error) {
  switch (error) {
    case ENOSPC:
      return text::kErrorNoSpace;
    case kErrorNoFileLeft:
      return text::kErrorNoFileLeft;
#ifdef EDQUOT  // not every system has disk quotas
    case EDQUOT:
      return text::kErrorQuota;
#endif
    case EACCES:
    case EPERM:
      return text::kErrorPermission;
    case EROFS:
      return text::kErrorReadOnly;
    case EIO:
      return text::kErrorIo;
    case EFBIG:
      return text::kErrorTooBig;
    case EISDIR:
      return text::kErrorIsDirectory;
    case kErrorNotRegularFile:
      return text::kErrorNotRegularFile;
    case kErrorLockNotRegular:
      return text::kErrorLockNotRegular;
    case kErrorAclNotKept:
      return text::kErrorAclNotKept;
    case ENOENT:
      return text::kErrorNoEntry;
    case ENOTDIR:
      return text::kErrorNotDirectory;
    case EMFILE:
    case ENFILE:
      return text::kErrorTooManyFiles;
    case ENOMEM:
      return text::kErrorNoMemory;
    case EBUSY:
      return text::kErrorBusy;
    case ETXTBSY:
      return text::kErrorOpenElsewhere;
    default:
      return text::kErrorOther;
  }
}

std::string errorReasonText(int error, const text::Table& texts) {
  // The code is passed whichever text was chosen, so no case needs its own call.
  return fillText(texts[errorText(error)], {{"code", std::to_string(error)}});
}
