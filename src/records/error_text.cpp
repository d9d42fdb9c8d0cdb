/*
 * Maps an errno-style code to a short Chinese phrase in one switch. Codes with no case of their
 * own, the program's kError... values among them, fall to the default, which gives a generic
 * message with the number.
 */
#include "records/error_text.h"

#include <cerrno>

std::string describeError(int error) {
  switch (error) {
    case ENOSPC:
      return "磁盘空间不足";
#ifdef EDQUOT  // not every system has disk quotas
    case EDQUOT:
      return "超出磁盘配额";
#endif
    case EACCES:
    case EPERM:
      return "没有权限";
    case EROFS:
      return "文件系统只读";
    case EIO:
      return "读写设备出错";
    case EFBIG:
      return "文件超出大小限制";
    case EISDIR:
      return "同名的目录已存在";
    case ENOENT:
      return "文件或目录不存在";
    case ENOTDIR:
      return "路径中有一项不是目录";
    case EMFILE:
    case ENFILE:
      return "打开的文件过多";
    case ENOMEM:
      return "内存不足";
    case EBUSY:
      return "文件正被占用";
    default:
      return "系统错误（错误码 " + std::to_string(error) + "）";
  }
}
