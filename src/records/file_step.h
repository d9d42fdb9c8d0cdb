// The steps of writing a file whole, for saying which one failed.
#pragma once

/// One step of replacing a file (see `AtomicFile`), or of copying one.
enum class FileStep {
  kNone,          ///< no step failed
  kReadOriginal,  ///< reading the file that is being copied
  kCreateTemp,    ///< creating the new file beside the target
  kWrite,         ///< writing the new file
  kSync,          ///< flushing the new file to the storage device
  kCloseTemp,     ///< closing the new file
  kReplace,       ///< renaming the new file over the target
};
