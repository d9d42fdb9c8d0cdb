// The access control lists of Windows files: reading a file's, giving it
// to another file, and making a new file with one from its creation, so
// that the new file is never open to more people, not even for a moment.
// Built for Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

/// The access control list of the file `path`, in a self-relative security
/// descriptor that holds it alone, its protection from inherited entries
/// included; empty when it cannot be read (`path` is missing, say), and
/// when the descriptor holds no list (on a file system that keeps none, FAT
/// say): a new file then has nothing to be given.
std::vector<unsigned char> listOf(const std::wstring& path);

/// Gives the file `to` the access control list of the file `from`, exactly
/// as it is (inherited entries and protection included). Returns false when
/// it cannot be read or set.
bool copySecurity(const std::wstring& from, const std::wstring& to);

/// How `createLike` treats a list that a new file cannot be given.
enum class ListLeftOff {
  kRefused,  ///< no file is made: kErrorAclNotKept
  kAllowed,  ///< the file is made with its folder's security instead
};

/// Creates the new file `path`, open for writing, with the access control
/// list `security` (read from another file by `listOf`) given at its
/// creation, so that it is never open to more people than that list lets
/// in; with its folder's security when `security` is empty. When it cannot
/// be made with the list, the creation is tried without: a failure then too
/// is not the list's, and its code is returned; a success means that the
/// list was what could not be given, and `leftOff` says what follows.
/// Sets `file`, and `given` when the file has the list. Returns 0 or a code.
int createLike(const std::wstring& path, std::vector<unsigned char>& security, ListLeftOff leftOff,
               HANDLE& file, bool& given);
