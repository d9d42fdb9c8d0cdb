/*
 * Keeps files as shared objects in a map from path to file, and open files in a second map from
 * handle to file, position and flags. Calls that take a path look it up in the first map, those
 * that take a handle in the second, so bytes written through a handle show at once to whoever
 * finds the file by name. Calls return 0 or an errno value, and results come back through
 * reference parameters. Changes to a file's bytes are stamped, with stamps that strictly rise
 * across the whole disk.
 */
#include "memory_disk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "records/data_file_names.h"
#include "records/path_parts.h"

namespace {

// `path` without the "./" in front that names the current folder.
std::string normal(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  // "./a" and "././a" both become "a", while "./" becomes empty, which listDirectory reads as the
  // current folder.
  return std::string(path);
}

}  // namespace

// An existing file keeps its inode, and handles open on it see the new bytes.
void MemoryDisk::setFile(const std::string& path, std::string_view bytes) {
  const std::shared_ptr<File> file = make(path);
  file->bytes = bytes;
  touch(*file);
}

std::optional<std::string> MemoryDisk::file(const std::string& path) const {
  const std::shared_ptr<File> found = find(path);
  if (found == nullptr) return std::nullopt;
  return found->bytes;
}

std::vector<std::string> MemoryDisk::names() const {
  std::vector<std::string> names;
  for (const auto& [name, file] : files_) names.push_back(name);
  return names;
}

std::shared_ptr<MemoryDisk::File> MemoryDisk::find(const std::string& path) const {
  const auto it = files_.find(normal(path));
  return it == files_.end() ? nullptr : it->second;
}

// Indexing the map adds a null entry for a new name, which is then filled in. An existing file
// comes back with its bytes kept, so callers that need a new one call find first.
std::shared_ptr<MemoryDisk::File> MemoryDisk::make(const std::string& path) {
  std::shared_ptr<File>& file = files_[normal(path)];
  if (file == nullptr) {
    file = std::make_shared<File>();
    file->inode = nextInode_++;
    touch(*file);
  }
  return file;
}

// Handles count up and are not reused, so a closed one stays unknown and gives EBADF.
FileHandle MemoryDisk::openHandle(std::shared_ptr<File> file, bool writable) {
  const FileHandle handle = nextHandle_++;
  open_[handle] = Open{std::move(file), 0, writable};
  return handle;
}

MemoryDisk::Open* MemoryDisk::opened(FileHandle handle) {
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

void MemoryDisk::touch(File& file) {
  // The system clock, as a real file's times come from it, and never the
  // same stamp twice, so that every change shows.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // With a last stamp of 500, a clock at 480 or 500 gives 501, and a clock at 900 gives 900.
  lastStamp_ = std::max(now, lastStamp_ + 1);
  file.modified = lastStamp_;
}

int MemoryDisk::openForRead(const std::string& path, FileHandle& handle) {
  std::shared_ptr<File> file = find(path);
  if (file == nullptr) return ENOENT;
  handle = openHandle(std::move(file), false);
  return 0;
}

int MemoryDisk::read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) {
  Open* open = opened(handle);
  if (open == nullptr) return EBADF;
  const std::string& bytes = open->file->bytes;
  // With 10 bytes, position 8 and capacity 4, got is 2. At the end it is 0, still with a return of
  // 0.
  got = open->position >= bytes.size() ? 0 : std::min(capacity, bytes.size() - open->position);
  std::copy_n(bytes.data() + open->position, got, buffer);
  open->position += got;
  return 0;
}

int MemoryDisk::createTempFor(const std::string& target, const std::string& /*like*/, FileHandle& handle,
                              std::string& tempPath) {
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string path;
  do {
    // The number is written in base 36, lowest digit first: 37 gives "110000". It rises on each
    // try, so a taken name leads to the next one.
    std::uint64_t number = nextTemp_++;
    std::string letters(6, '0');
    for (char& letter : letters) {
      letter = kLetters[number % 36];
      number /= 36;
    }
    path = target + kTempSuffix + letters;
  } while (find(path) != nullptr);
  handle = openHandle(make(path), true);
  tempPath = path;
  return 0;
}

int MemoryDisk::createNew(const std::string& path, const std::string& /*like*/, FileHandle& handle) {
  if (find(path) != nullptr) return EEXIST;
  handle = openHandle(make(path), true);
  return 0;
}

int MemoryDisk::openForUpdate(const std::string& path, FileHandle& handle) {
  std::shared_ptr<File> file = find(path);
  if (file == nullptr) return ENOENT;
  handle = openHandle(std::move(file), true);
  return 0;
}

int MemoryDisk::openForAppend(const std::string& path, const std::string& /*like*/, FileHandle& handle,
                              std::uint64_t& size) {
  std::shared_ptr<File> file = find(path);
  if (file == nullptr) file = make(path);
  // The size is taken before anything is added.
  size = file->bytes.size();
  handle = openHandle(std::move(file), true);
  open_[handle].append = true;
  return 0;
}

int MemoryDisk::resize(FileHandle handle, std::uint64_t size) {
  Open* open = opened(handle);
  if (open == nullptr || !open->writable) return EBADF;
  // Checked first because a string asked to grow past max_size throws.
  if (size > open->file->bytes.max_size()) return EFBIG;
  open->file->bytes.resize(static_cast<std::size_t>(size), '\0');
  touch(*open->file);
  return 0;
}

int MemoryDisk::write(FileHandle handle, const char* data, std::size_t size) {
  Open* open = opened(handle);
  if (open == nullptr || !open->writable) return EBADF;
  std::string& bytes = open->file->bytes;
  // Moved at each write, so bytes added meanwhile through another handle are not overwritten.
  if (open->append) open->position = bytes.size();
  // With 10 bytes, position 8 and 5 to write, the file grows to 13.
  if (bytes.size() < open->position + size) bytes.resize(open->position + size, '\0');
  std::copy_n(data, size, bytes.begin() + static_cast<std::ptrdiff_t>(open->position));
  open->position += size;
  touch(*open->file);
  return 0;
}

int MemoryDisk::sync(FileHandle handle) {
  if (opened(handle) == nullptr) return EBADF;
  ++syncs_;
  return 0;
}

// Erasing the entry drops its share of the file, which frees a file that has no name or other
// handle left.
int MemoryDisk::close(FileHandle handle) { return open_.erase(handle) == 1 ? 0 : EBADF; }

int MemoryDisk::replace(const std::string& from, const std::string& to) {
  const auto it = files_.find(normal(from));
  if (it == files_.end()) return ENOENT;
  std::shared_ptr<File> file = it->second;
  // Erased before the new name is set, so that renaming a file to itself keeps it. Inode and stamp
  // move along unchanged.
  files_.erase(it);
  files_[normal(to)] = std::move(file);
  return 0;
}

int MemoryDisk::remove(const std::string& path) { return files_.erase(normal(path)) == 1 ? 0 : ENOENT; }

// A missing file is no error: the return is 0 and exists stays at its default.
int MemoryDisk::inspect(const std::string& path, FileFacts& facts) {
  facts = FileFacts{};
  const std::shared_ptr<File> file = find(path);
  if (file == nullptr) return 0;
  facts.exists = true;
  facts.kind = FileKind::kRegular;
  facts.device = 1;
  facts.inode = file->inode;
  facts.size = file->bytes.size();
  facts.modified = file->modified;
  return 0;
}

int MemoryDisk::resolve(const std::string& path, std::string& resolved, bool& dangling) {
  resolved = path;
  dangling = false;
  return 0;
}

int MemoryDisk::listDirectory(const std::string& path, std::vector<std::string>& names) {
  const std::string folder = normal(path).empty() ? "." : normal(path);
  names.clear();
  for (const auto& [name, file] : files_) {
    if (folderToOpen(name, "/") == folder) names.emplace_back(splitPath(name, "/").name);
  }
  // Folders exist only through the files in them, so an empty result means ENOENT, except for the
  // current folder.
  return folder == "." || !names.empty() ? 0 : ENOENT;
}
