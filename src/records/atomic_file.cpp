#include "records/atomic_file.h"

#include <cerrno>
#include <utility>

AtomicFile::AtomicFile(Disk& disk, std::string target) : disk_(disk), target_(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

int AtomicFile::fail(const char* step, int error) {
  failedStep_ = step;
  discard();
  return error;
}

void AtomicFile::discard() {
  if (open_) {
    disk_.close(handle_);
    open_ = false;
  }
  if (tempExists_) {
    disk_.remove(tempPath_);
    tempExists_ = false;
  }
}

int AtomicFile::open() {
  if (const int error = disk_.createTempFor(target_, handle_, tempPath_)) return fail("创建临时文件", error);
  open_ = true;
  tempExists_ = true;
  return 0;
}

int AtomicFile::write(const char* data, std::size_t size) {
  if (!open_) return fail("写入", EBADF);
  if (const int error = disk_.write(handle_, data, size)) return fail("写入", error);
  return 0;
}

int AtomicFile::commit() {
  if (!open_) return fail("写入", EBADF);
  if (const int error = disk_.sync(handle_)) return fail("写入磁盘", error);
  open_ = false;
  if (const int error = disk_.close(handle_)) return fail("关闭临时文件", error);
  if (const int error = disk_.replace(tempPath_, target_)) return fail("替换原文件", error);
  tempExists_ = false;
  return 0;
}
