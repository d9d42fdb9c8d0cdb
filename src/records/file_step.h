// The steps of writing a file whole, for saying which one failed.
#pragma once

/// One step of replacing a file (see `AtomicFile`), of writing one in place
/// (see `InPlaceFile`), of copying one, or of adding to one.
enum class FileStep {
  kNone,           ///< no step failed
  kReadOriginal,   ///< reading the file that is being copied
  kCreateTemp,     ///< creating the new file beside the target
  kWrite,          ///< writing the new file
  kSync,           ///< flushing the new file to the storage device
  kCloseTemp,      ///< closing the new file
  kReplace,        ///< renaming the new file over the target
  kWriteAccess,    ///< the target is one this user may not write
  kOpenOriginal,   ///< opening the target to write it in place
  kReserve,        ///< making room on the storage device for the target's new length
  kTruncate,       ///< cutting the target written in place to its new length
  kCloseOriginal,  ///< closing the target written in place
  kCreateCopy,     ///< creating a copy under a new name
  kCloseCopy,      ///< closing that copy
  kOpenForAppend,  ///< opening (or making) a file to add to its end
  kCloseAppended,  ///< closing that file
};
