#include <cerrno>

#include "platform/file_security.h"
#include "platform/windows_io.h"
#include "records/disk.h"

namespace {

// The security descriptor of the file `path` with its access control list
// alone; empty when it cannot be read.
std::vector<unsigned char> securityOf(const std::wstring& path) {
  DWORD size = 0;
  ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> descriptor(size);
  if (!::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size)) return {};
  return descriptor;
}

// Creates the new file `path` (CREATE_NEW), open for writing, with the
// security descriptor `security`, or its folder's security when that is
// empty.
HANDLE createWith(const std::wstring& path, std::vector<unsigned char>& security) {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = security.data();
  attributes.bInheritHandle = FALSE;
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, security.empty() ? nullptr : &attributes, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::vector<unsigned char> listOf(const std::wstring& path) {
  std::vector<unsigned char> descriptor = securityOf(path);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  if (descriptor.empty() || !::GetSecurityDescriptorDacl(descriptor.data(), &present, &list, &defaulted) ||
      !present) {
    return {};
  }
  return descriptor;
}

bool copySecurity(const std::wstring& from, const std::wstring& to) {
  std::vector<unsigned char> descriptor = securityOf(from);
  return !descriptor.empty() &&
         ::SetFileSecurityW(to.c_str(), DACL_SECURITY_INFORMATION, descriptor.data()) != 0;
}

int createLike(const std::wstring& path, std::vector<unsigned char>& security, ListLeftOff leftOff,
               HANDLE& file, bool& given) {
  std::vector<unsigned char> none;
  file = createWith(path, security);
  given = file != INVALID_HANDLE_VALUE && !security.empty();
  if (file != INVALID_HANDLE_VALUE) return 0;
  const int error = lastError();
  if (security.empty() || error == EEXIST) return error;  // a name in use, whatever the list
  file = createWith(path, none);
  if (file == INVALID_HANDLE_VALUE) return lastError();
  if (leftOff == ListLeftOff::kAllowed) return 0;
  ::CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
  ::DeleteFileW(path.c_str());
  return kErrorAclNotKept;
}
