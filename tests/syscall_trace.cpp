/*
 * Turns strace's text for a program's run into a list of operations on one folder, then replays
 * parts of that list to build the folders a crash could leave. readStraceOutput feeds lines to a
 * TraceReader, which parses them into Calls, follows descriptors and records FolderOps. A Folder
 * joins names to contents through a file id, so a rename and a write can be kept or lost
 * independently. applyTo changes both the reader's running copy and the replays, which keeps the
 * two in agreement. folderAsItIs can supply the starting folder, addExternalWrite edits a finished
 * trace, and forEachCrashState walks it.
 */
#include "syscall_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>

#include "toolkit.h"

namespace fs = std::filesystem;

// Looks up the name first and its file second. Nothing means the name does not exist; a name whose
// file has no entry in `files` counts as an empty file instead.
std::optional<std::string> Folder::bytesOf(const std::string& name) const {
  const auto named = names.find(name);
  if (named == names.end()) return std::nullopt;
  const auto file = files.find(named->second);
  return file == files.end() ? std::string() : file->second;
}

// Must work on a folder in which earlier operations were lost, because crash states replay the
// list with gaps. So no case assumes that the name or file it touches is there or is still the
// same one.
void applyTo(Folder& folder, const FolderOp& op) {
  using Kind = FolderOp::Kind;
  switch (op.kind) {
    case Kind::kCreate:
      folder.names[op.name] = op.file;
      // try_emplace keeps bytes the file id already has; plain assignment would wipe them.
      folder.files.try_emplace(op.file);
      break;
    case Kind::kRename: {
      const auto from = folder.names.find(op.name);
      // The old name goes only if it still leads to the renamed file. If the operation that gave
      // it this file was lost, the name may be missing or belong to another file, which has to
      // stay.
      if (from != folder.names.end() && from->second == op.file) folder.names.erase(from);
      folder.names[op.target] = op.file;
      // If the file's creation was lost but the rename was kept, the new name still needs a file
      // to lead to: an empty one.
      folder.files.try_emplace(op.file);
      break;
    }
    case Kind::kUnlink: {
      const auto named = folder.names.find(op.name);
      // Only the name goes. The bytes stay under the file id, since other names or open
      // descriptors may still use the file.
      if (named != folder.names.end() && named->second == op.file) folder.names.erase(named);
      break;
    }
    case Kind::kLink:
      folder.names[op.target] = op.file;
      folder.files.try_emplace(op.file);
      break;
    case Kind::kWrite: {
      std::string& bytes = folder.files[op.file];
      // A write past the end fills the gap with NUL bytes: 3 bytes at offset 4 of a 2-byte file
      // give 7 bytes, with bytes 2 and 3 zero.
      if (bytes.size() < op.offset + op.bytes.size()) bytes.resize(op.offset + op.bytes.size(), '\0');
      // Replaces exactly as many bytes as it writes, so what lies behind stays. With a truncation
      // lost, 4 new bytes at offset 0 of a 10-byte file are followed by the 6 old ones.
      bytes.replace(op.offset, op.bytes.size(), op.bytes);
      break;
    }
    case Kind::kResize:
      folder.files[op.file].resize(op.size, '\0');
      break;
    case Kind::kExternal:
      // Replaces the whole content, so what earlier writes to this file did or failed to do no
      // longer shows.
      folder.files[op.file] = op.bytes;
      break;
    // Syncs, output and input leave the folder as it is; they are in the list for their place in
    // the order.
    case Kind::kSyncFile:
    case Kind::kSyncFolder:
    case Kind::kOutput:
    case Kind::kInput:
      break;
  }
}

namespace {

// ---- Reading strace's lines. ----

// The value of the hexadecimal digit `c`, or -1.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes `text` stands for, strace's escapes (with -xx every byte is
// "\xHH") undone.
std::string unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      bytes.push_back(text[i]);
      continue;
    }
    const char next = text[++i];
    // `i` stands on the 'x' here, so both digits must lie within the text. "\x41" gives 4 * 16 + 1
    // = 65, the letter A; an 'x' without two digits falls through and is kept as a plain x.
    if (next == 'x' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
      i += 2;
    } else if (next == 'n') {
      bytes.push_back('\n');
    } else if (next == 't') {
      bytes.push_back('\t');
    } else {
      bytes.push_back(next);
    }
  }
  return bytes;
}

// One argument or result of a call as strace prints it: "3</tmp/a>",
// "\"...\"", "0x80000", "-100</tmp>".
struct Value {
  std::string raw;

  // The number it starts with (decimal or 0x hexadecimal); nothing if none.
  std::optional<long long> number() const {
    std::size_t at = 0;
    bool negative = false;
    if (at < raw.size() && raw[at] == '-') {
      negative = true;
      ++at;
    }
    int base = 10;
    if (raw.compare(at, 2, "0x") == 0) {
      base = 16;
      at += 2;
    }
    long long value = 0;
    std::size_t digits = 0;
    for (; at < raw.size(); ++at, ++digits) {
      const int digit = hexDigit(raw[at]);
      // Stops at the first character that is no digit of the base, so "3</tmp/a>" gives 3 and
      // "0x80000</tmp>" would give 524288.
      if (digit < 0 || digit >= base) break;
      value = value * base + digit;
    }
    // A lone "-", a quoted string or an empty value has no digits and so gives nothing, which
    // callers can tell from 0.
    if (digits == 0) return std::nullopt;
    return negative ? -value : value;
  }
  // The path strace's -yy gives after a descriptor, "<...>", unescaped.
  std::optional<std::string> annotation() const {
    const auto open = raw.find('<');
    if (open == std::string::npos || raw.back() != '>') return std::nullopt;
    return unescape(std::string_view(raw).substr(open + 1, raw.size() - open - 2));
  }
  // The bytes of a quoted string; nothing when it is none, or was cut short.
  std::optional<std::string> string() const {
    // A string strace has shortened ends in "..." after its quote, so the last character is not a
    // quote and the value is refused rather than taken as complete.
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::nullopt;
    return unescape(std::string_view(raw).substr(1, raw.size() - 2));
  }
};

// One line of strace's output: a call, its arguments and its result.
struct Call {
  std::string name;
  std::vector<Value> arguments;
  Value result;
  bool failed = false;
};

// Splits `line` ("PID name(arg, arg) = result ...") into a call. Returns
// false for lines that are no call (signals, exits) and sets `error` for a
// call it cannot read.
bool readCall(std::string_view line, Call& call, std::string& error) {
  std::size_t at = 0;
  while (at < line.size() && (line[at] >= '0' && line[at] <= '9')) ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  line.remove_prefix(at);
  if (line.empty() || line.starts_with("---") || line.starts_with("+++")) return false;
  // The two halves of an interrupted call stand on separate lines with others between them. They
  // are not joined here, so such a trace ends with an error instead of losing a call.
  if (line.find("<unfinished ...>") != std::string_view::npos ||
      line.find(" resumed>") != std::string_view::npos) {
    error = "a call interrupted by another: " + std::string(line);
    return false;
  }
  const auto paren = line.find('(');
  if (paren == std::string_view::npos) {
    error = "no call: " + std::string(line);
    return false;
  }
  call.name = std::string(line.substr(0, paren));
  int depth = 0;
  bool quoted = false;
  std::string current;
  std::size_t i = paren + 1;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      current.push_back(c);
      // Takes the escaped character together with its backslash, so that \" does not end the
      // string.
      if (c == '\\' && i + 1 < line.size()) {
        current.push_back(line[++i]);
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '[' || c == '{' || c == '<') {
      ++depth;
    } else if ((c == ']' || c == '}' || c == '>') && depth > 0) {
      --depth;
    } else if (c == ')') {
      // The first ')' at depth 0 closes the argument list; `i` then marks where the search for the
      // result starts.
      if (depth == 0) break;
      --depth;
    } else if (c == ',' && depth == 0) {
      call.arguments.push_back({current});
      current.clear();
      if (i + 1 < line.size() && line[i + 1] == ' ') ++i;
      continue;
    }
    current.push_back(c);
  }
  if (i >= line.size()) {
    error = "a call cut short: " + std::string(line);
    return false;
  }
  // A call without arguments leaves `current` empty and gets an empty list, not one empty
  // argument.
  if (!current.empty()) call.arguments.push_back({current});
  // Searching from the closing parenthesis keeps a "= " inside an argument from being taken for
  // the result.
  const auto equals = line.find("= ", i);
  if (equals == std::string_view::npos) {
    error = "a call without a result: " + std::string(line);
    return false;
  }
  std::string_view result = line.substr(equals + 2);
  // The result is a number, with a path after a descriptor: up to the
  // first space outside "<...>".
  std::size_t end = 0;
  int angle = 0;
  for (; end < result.size(); ++end) {
    if (result[end] == '<') ++angle;
    if (result[end] == '>') --angle;
    if (result[end] == ' ' && angle == 0) break;
  }
  call.result = {std::string(result.substr(0, end))};
  // For "-1 ENOENT (...)" the result ends at index 2 and index 3 holds the 'E' of the error name.
  // Both signs are required, so a bare -1 does not count as a failure.
  call.failed = call.result.raw.starts_with("-1") && result.size() > end + 1 && result[end + 1] == 'E';
  return true;
}

// Up to 40 bytes of `bytes`, with line ends and NUL bytes shown.
std::string shortText(const std::string& bytes) {
  std::string text;
  for (const char c : bytes.substr(0, 40)) {
    if (c == '\n') {
      text += "\\n";
    } else if (c == '\0') {
      text += "\\0";
    } else {
      text.push_back(c);
    }
  }
  return bytes.size() > 40 ? text + "..." : text;
}

// `call` as a reader of a message would want it: its strings and paths
// unescaped and shortened.
std::string readable(const Call& call) {
  std::string text = call.name + "(";
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    const Value& argument = call.arguments[i];
    if (i > 0) text += ", ";
    if (const auto bytes = argument.string()) {
      text += "\"" + shortText(*bytes) + "\"";
    } else if (const auto path = argument.annotation()) {
      text += argument.raw.substr(0, argument.raw.find('<')) + "<" + *path + ">";
    } else {
      text += argument.raw.substr(0, 40);
    }
  }
  text += ") = ";
  if (const auto path = call.result.annotation()) {
    text += call.result.raw.substr(0, call.result.raw.find('<')) + "<" + *path + ">";
  } else {
    text += call.result.raw;
  }
  return text;
}

// What a descriptor of the run stands for.
struct Descriptor {
  // Numbers that are not in the reader's table stand for things outside the folder or things not
  // followed.
  enum class Kind { kFile, kFolder, kStdin, kStdout, kOther } kind = Kind::kOther;
  int file = -1;
  // Where the next plain read or write starts. pwrite64 brings its own offset and leaves this one
  // alone.
  std::size_t offset = 0;
  bool append = false;
};

// Follows the calls, turning them into operations on the folder.
class TraceReader {
 public:
  // `directory` has to be absolute, in normal form and without a final slash, because nameIn
  // compares it as text.
  TraceReader(std::string directory, const Folder& initial) : directory_(std::move(directory)) {
    trace_.initial = initial;
    now_ = initial;
    // New ids start above those of the initial folder: with files 1 to 3 there, the first created
    // file is 4. A reused id would mix the bytes of two files.
    for (const auto& [id, bytes] : initial.files) nextFile_ = std::max(nextFile_, id + 1);
    descriptors_[0] = {.kind = Descriptor::Kind::kStdin};
    descriptors_[1] = {.kind = Descriptor::Kind::kStdout};
  }

  // Takes one line; false (and `error_` set) when it cannot.
  bool take(const std::string& line) {
    Call call;
    // readCall returns false both for lines to skip and for errors; an empty `error_` tells them
    // apart. This works because reading stops at the first error, so `error_` is empty whenever a
    // line comes in.
    if (!readCall(line, call, error_)) return error_.empty();
    source_ = readable(call);
    // A failed call changed nothing, so it must not reach the model.
    if (call.failed) return true;
    return follow(call);
  }

  // Moves the trace out of the reader, so it is called once, after the last line.
  FolderTrace finish() { return std::move(trace_); }
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& why) {
    error_ = why + ": " + source_;
    if (error_.size() > 300) error_.resize(300);
    return false;
  }

  // Each recorded operation passes through here, which keeps `now_` equal to the initial folder
  // plus `trace_.ops`. It is applied before it is moved into the list, since its fields are gone
  // afterwards.
  void emit(FolderOp op) {
    op.source = source_;
    applyTo(now_, op);
    trace_.ops.push_back(std::move(op));
  }

  // Where the path argument `path` of a call leads, relative to `base` (a
  // folder): "" for the folder itself, the name for a file in it, nothing
  // for anything else.
  std::optional<std::string> nameIn(const std::string& base, const std::string& path) const {
    fs::path full = path.starts_with("/") ? fs::path(path) : fs::path(base) / path;
    // Normalising is done on the text alone: "/tmp/a/../b" becomes "/tmp/b" without a look at the
    // disk, so symbolic links are not resolved.
    full = full.lexically_normal();
    std::string text = full.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text == directory_) return std::string();
    const fs::path parent = fs::path(text).parent_path();
    if (parent.string() == directory_) return fs::path(text).filename().string();
    return std::nullopt;
  }

  // The folder a "dirfd" argument stands for: its path as -yy gives it
  // (AT_FDCWD shows the working folder).
  std::string baseOf(const Value& dirfd) const { return dirfd.annotation().value_or(directory_); }

  Descriptor* descriptor(const Value& value) {
    const auto number = value.number();
    if (!number) return nullptr;
    const auto found = descriptors_.find(static_cast<int>(*number));
    return found == descriptors_.end() ? nullptr : &found->second;
  }

  int fileNamed(const std::string& name) const {
    const auto found = now_.names.find(name);
    return found == now_.names.end() ? -1 : found->second;
  }

  bool open(const std::string& base, const std::string& path, long long flags, const Value& result) {
    const auto fd = result.number();
    if (!fd) return fail("no descriptor");
    // The system has just handed out this number, so whatever it stood for before is closed.
    // Dropping the old entry first matters for the paths below that return without a new one.
    descriptors_.erase(static_cast<int>(*fd));
    const auto name = nameIn(base, path);
    if (!name) return true;
    if (name->empty()) {
      descriptors_[static_cast<int>(*fd)] = {.kind = Descriptor::Kind::kFolder};
      return true;
    }
    // Recorded before the file is looked up, so the list also holds opens for reading and opens of
    // things that are not in the model, such as a subfolder.
    trace_.opens.push_back({.name = *name, .flags = flags});
    int file = fileNamed(*name);
    if (file < 0 && (flags & O_CREAT) == 0) return true;  // a folder or other thing in it
    if (file < 0) {
      file = nextFile_++;
      emit({.kind = FolderOp::Kind::kCreate, .name = *name, .file = file});
    } else if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY) {
      // Only an existing file gets this; a created one is empty already. The truncation is an
      // operation of its own, so a crash may lose it and still keep later writes.
      emit({.kind = FolderOp::Kind::kResize, .file = file, .size = 0});
    }
    descriptors_[static_cast<int>(*fd)] = {
        .kind = Descriptor::Kind::kFile, .file = file, .append = (flags & O_APPEND) != 0};
    return true;
  }

  // Records a write that makes the file longer as two operations, the new size and the bytes,
  // since a crash may keep one without the other. For 5 bytes into an empty file, keeping just the
  // resize leaves 5 NUL bytes.
  bool write(Descriptor& into, const std::string& bytes, std::size_t offset) {
    const std::size_t size = now_.files[into.file].size();
    if (offset + bytes.size() > size) {
      emit({.kind = FolderOp::Kind::kResize, .file = into.file, .size = offset + bytes.size()});
    }
    emit({.kind = FolderOp::Kind::kWrite, .file = into.file, .offset = offset, .bytes = bytes});
    return true;
  }

  bool rename(const std::string& fromBase, const std::string& from, const std::string& toBase,
              const std::string& to) {
    const auto oldName = nameIn(fromBase, from);
    const auto newName = nameIn(toBase, to);
    // With both ends outside, the rename does not concern the folder. With one end inside, the
    // moved file would have to appear or vanish in a way no FolderOp describes, so that is an
    // error.
    if (!oldName && !newName) return true;
    if (!oldName || !newName || oldName->empty() || newName->empty()) {
      return fail("a rename into, out of or of the folder");
    }
    const int file = fileNamed(*oldName);
    if (file < 0) return true;  // a folder in it
    emit({.kind = FolderOp::Kind::kRename, .name = *oldName, .target = *newName, .file = file});
    return true;
  }

  bool unlink(const std::string& base, const std::string& path) {
    const auto name = nameIn(base, path);
    if (!name || name->empty()) return true;
    const int file = fileNamed(*name);
    if (file >= 0) emit({.kind = FolderOp::Kind::kUnlink, .name = *name, .file = file});
    return true;
  }

  bool link(const std::string& fromBase, const std::string& from, const std::string& toBase,
            const std::string& to) {
    const auto oldName = nameIn(fromBase, from);
    const auto newName = nameIn(toBase, to);
    if (!oldName && !newName) return true;
    if (!oldName || !newName) return fail("a link across folders");
    const int file = fileNamed(*oldName);
    if (file >= 0) emit({.kind = FolderOp::Kind::kLink, .name = *oldName, .target = *newName, .file = file});
    return true;
  }

  bool follow(const Call& call) {
    const auto& a = call.arguments;
    // An argument the line does not have reads as an empty Value, whose number(), string() and
    // annotation() give nothing, so the branches below need no length checks.
    const auto argument = [&](std::size_t i) -> const Value& {
      static const Value none;
      return i < a.size() ? a[i] : none;
    };
    const std::string& name = call.name;
    if (name == "openat" || name == "open" || name == "creat") {
      const bool at = name == "openat";
      // Calls without a folder descriptor have their relative paths resolved against the traced
      // folder, which holds as long as the program runs in it.
      const std::string base = at ? baseOf(argument(0)) : directory_;
      const auto path = argument(at ? 1 : 0).string();
      if (!path) return fail("an unreadable path");
      // creat has no flags argument; it means these three flags.
      long long flags = O_CREAT | O_WRONLY | O_TRUNC;
      if (name != "creat") flags = argument(at ? 2 : 1).number().value_or(0);
      return open(base, *path, flags, call.result);
    }
    if (name == "close") {
      if (const auto fd = argument(0).number()) descriptors_.erase(static_cast<int>(*fd));
      return true;
    }
    if (name == "write" || name == "pwrite64") {
      Descriptor* into = descriptor(argument(0));
      if (into == nullptr) {
        // A pipe or socket shows as "pipe:[...]": only a path can be in the folder.
        const auto path = argument(0).annotation();
        const auto named = path && path->starts_with("/") ? nameIn(directory_, *path) : std::nullopt;
        // Such a descriptor has no known file id or offset, so a write through it to something in
        // the folder cannot be modelled. Writes elsewhere, such as to a terminal on descriptor 2,
        // are ignored.
        return named ? fail("a write through a descriptor opened before the trace") : true;
      }
      if (into->kind == Descriptor::Kind::kOther) return true;
      const auto bytes = argument(1).string();
      const auto written = call.result.number();
      if (!bytes || !written) return fail("a write whose bytes are not all shown");
      // strace shows the buffer that was passed, but the result tells how much was taken: "abcdef"
      // with a result of 4 wrote "abcd".
      const std::string done = bytes->substr(0, static_cast<std::size_t>(*written));
      if (into->kind == Descriptor::Kind::kStdout) {
        emit({.kind = FolderOp::Kind::kOutput, .bytes = done});
        return true;
      }
      if (into->kind != Descriptor::Kind::kFile) return true;
      if (name == "pwrite64") {
        return write(*into, done, static_cast<std::size_t>(argument(3).number().value_or(0)));
      }
      // Appending starts at the current end of the file, which another descriptor may have moved
      // since the last write.
      if (into->append) into->offset = now_.files[into->file].size();
      // The starting offset is saved before the descriptor moves on, because write() needs the old
      // one.
      const std::size_t offset = into->offset;
      into->offset += done.size();
      return write(*into, done, offset);
    }
    if (name == "read") {
      Descriptor* from = descriptor(argument(0));
      if (from == nullptr) return true;
      const auto got = call.result.number().value_or(0);
      // End of input, a result of 0, records nothing, so it does not count as a read for
      // addExternalWrite.
      if (from->kind == Descriptor::Kind::kStdin && got > 0) {
        const auto bytes = argument(1).string();
        emit({.kind = FolderOp::Kind::kInput,
              .bytes = bytes.value_or("").substr(0, static_cast<std::size_t>(got))});
      } else if (from->kind == Descriptor::Kind::kFile) {
        // Reading records no operation, but it moves the offset at which a later write on the same
        // descriptor lands.
        from->offset += static_cast<std::size_t>(got);
      }
      return true;
    }
    if (name == "lseek") {
      Descriptor* in = descriptor(argument(0));
      if (in != nullptr && in->kind == Descriptor::Kind::kFile) {
        // The result is the new absolute offset, whichever way the call expressed it.
        in->offset = static_cast<std::size_t>(call.result.number().value_or(0));
      }
      return true;
    }
    if (name == "ftruncate" || name == "fallocate") {
      Descriptor* of = descriptor(argument(0));
      if (of == nullptr || of->kind != Descriptor::Kind::kFile) return true;
      std::size_t size = static_cast<std::size_t>(argument(1).number().value_or(0));
      if (name == "fallocate") {
        const long long mode = argument(1).number().value_or(0);
        if (mode != 0) return fail("a fallocate mode the model does not follow");
        // The arguments are descriptor, mode, offset and length: offset 100 and length 50 ask for
        // at least 150 bytes. A file already that long keeps its size.
        size = static_cast<std::size_t>(argument(2).number().value_or(0) + argument(3).number().value_or(0));
        if (size <= now_.files[of->file].size()) return true;  // space only
      }
      emit({.kind = FolderOp::Kind::kResize, .file = of->file, .size = size});
      return true;
    }
    if (name == "truncate") {
      const auto path = argument(0).string();
      const auto named = path ? nameIn(directory_, *path) : std::nullopt;
      if (!named || named->empty()) return true;
      const int file = fileNamed(*named);
      if (file >= 0) {
        emit({.kind = FolderOp::Kind::kResize,
              .file = file,
              .size = static_cast<std::size_t>(argument(1).number().value_or(0))});
      }
      return true;
    }
    if (name == "fsync" || name == "fdatasync") {
      Descriptor* of = descriptor(argument(0));
      if (of == nullptr) return true;
      if (of->kind == Descriptor::Kind::kFolder) emit({.kind = FolderOp::Kind::kSyncFolder});
      if (of->kind == Descriptor::Kind::kFile) emit({.kind = FolderOp::Kind::kSyncFile, .file = of->file});
      return true;
    }
    if (name == "sync" || name == "syncfs") {
      emit({.kind = FolderOp::Kind::kSyncFolder});
      // applyTo does nothing for kSyncFile, so `now_.files` does not change while this loop walks
      // it. Files that have lost their name are included.
      for (const auto& [id, bytes] : now_.files) emit({.kind = FolderOp::Kind::kSyncFile, .file = id});
      return true;
    }
    if (name == "rename") {
      const auto from = argument(0).string();
      const auto to = argument(1).string();
      if (!from || !to) return fail("an unreadable path");
      return rename(directory_, *from, directory_, *to);
    }
    if (name == "renameat" || name == "renameat2") {
      constexpr long long kExchange = 2;  // RENAME_EXCHANGE
      if (name == "renameat2" && (argument(4).number().value_or(0) & kExchange) != 0) {
        return fail("an exchange of two names");
      }
      const auto from = argument(1).string();
      const auto to = argument(3).string();
      if (!from || !to) return fail("an unreadable path");
      return rename(baseOf(argument(0)), *from, baseOf(argument(2)), *to);
    }
    if (name == "unlink" || name == "unlinkat") {
      const bool at = name == "unlinkat";
      const auto path = argument(at ? 1 : 0).string();
      if (!path) return fail("an unreadable path");
      return unlink(at ? baseOf(argument(0)) : directory_, *path);
    }
    if (name == "link" || name == "linkat") {
      const bool at = name == "linkat";
      const auto from = argument(at ? 1 : 0).string();
      const auto to = argument(at ? 3 : 1).string();
      if (!from || !to) return fail("an unreadable path");
      return link(at ? baseOf(argument(0)) : directory_, *from, at ? baseOf(argument(2)) : directory_, *to);
    }
    if (name == "dup" || name == "dup2" || name == "dup3" || name == "writev" || name == "pwritev" ||
        name == "pwritev2" || name == "copy_file_range" || name == "sendfile" || name == "splice") {
      Descriptor* of = descriptor(argument(0));
      // Copies of a descriptor share one offset, while each Descriptor here has its own, and the
      // other calls move bytes in ways not followed. Stopping is better than a model that drifts
      // from the real folder.
      if (of != nullptr && of->kind == Descriptor::Kind::kFile)
        return fail("a call the model does not follow");
      if (name.starts_with("dup")) {
        // The new number replaces whatever it stood for, so writes through it must no longer go to
        // the old entry.
        if (const auto fd = call.result.number()) descriptors_.erase(static_cast<int>(*fd));
      }
      return true;
    }
    // Any other call is taken to leave the folder unchanged. A call that can change names or
    // contents needs a branch above, or its effect is silently absent from the trace.
    return true;
  }

  std::string directory_;
  FolderTrace trace_;
  // The folder after the operations recorded so far; it answers which file a name means and how
  // long a file is at this moment.
  Folder now_;
  std::map<int, Descriptor> descriptors_;
  int nextFile_ = 1;
  std::string source_;
  std::string error_;
};

// The key that tells two folders apart.
std::string keyOf(const Folder& folder) {
  std::string key;
  for (const auto& [name, file] : folder.names) {
    const auto bytes = folder.bytesOf(name).value_or("");
    key += name + '\0' + std::to_string(file) + '\0' + std::to_string(bytes.size()) + '\0' + bytes + '\0';
  }
  return key;
}

}  // namespace

// after(i) is the folder just before ops[i] took effect; a count beyond the end gives the final
// folder.
Folder FolderTrace::after(std::size_t count) const {
  Folder folder = initial;
  for (std::size_t i = 0; i < count && i < ops.size(); ++i) applyTo(folder, ops[i]);
  return folder;
}

Folder folderAsItIs(const std::string& directory) {
  Folder folder;
  std::map<std::pair<dev_t, ino_t>, int> seen;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    struct stat info {};
    // lstat does not follow symbolic links, so links, like subfolders, are left out and only
    // regular files enter the model.
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Names with the same device and inode are hard links and share one id. Ids count up from 1 in
    // the order in which new files are met, and the content is read once per file.
    const auto [found, added] =
        seen.try_emplace({info.st_dev, info.st_ino}, static_cast<int>(seen.size()) + 1);
    folder.names[entry.path().filename().string()] = found->second;
    if (added) folder.files[found->second] = readWholeFile(entry.path()).value_or("");
  }
  return folder;
}

FolderTrace readStraceOutput(const std::string& text, const std::string& directory, const Folder& initial,
                             std::string& error) {
  TraceReader reader(directory, initial);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Stops at the first line that cannot be followed, so when `error` is not empty the returned
    // trace ends before that line.
    if (!reader.take(text.substr(start, end - start))) break;
    start = end + 1;
  }
  error = reader.error();
  return reader.finish();
}

// Places the write just before the program's input number `readNumber`, counted from 1. Returns
// false if there are fewer inputs or if `name` does not exist at that moment; the trace is then
// unchanged.
bool addExternalWrite(FolderTrace& trace, int readNumber, const std::string& name, const std::string& bytes) {
  int reads = 0;
  for (std::size_t i = 0; i < trace.ops.size(); ++i) {
    // `reads` goes up only on input operations, because the first test ends the condition for the
    // others.
    if (trace.ops[i].kind != FolderOp::Kind::kInput || ++reads != readNumber) continue;
    const Folder now = trace.after(i);
    const auto named = now.names.find(name);
    if (named == now.names.end()) return false;
    // The file is fixed by its id here, so the bytes go to that same file even in a crash state
    // where a rename of it was lost.
    FolderOp external{.kind = FolderOp::Kind::kExternal, .name = name, .file = named->second, .bytes = bytes};
    external.source = "another program writes " + name;
    trace.ops.insert(trace.ops.begin() + static_cast<std::ptrdiff_t>(i), std::move(external));
    return true;
  }
  return false;
}

namespace {

// A short description of `op`, for the messages.
std::string describe(std::size_t index, const FolderOp& op) {
  using Kind = FolderOp::Kind;
  std::string what = "#" + std::to_string(index) + " ";
  switch (op.kind) {
    case Kind::kCreate:
      return what + "create " + op.name;
    case Kind::kRename:
      return what + "rename " + op.name + " -> " + op.target;
    case Kind::kUnlink:
      return what + "unlink " + op.name;
    case Kind::kLink:
      return what + "link " + op.name + " -> " + op.target;
    case Kind::kWrite:
      return what + "write " + std::to_string(op.bytes.size()) + " bytes at " + std::to_string(op.offset) +
             " of file " + std::to_string(op.file);
    case Kind::kResize:
      return what + "resize file " + std::to_string(op.file) + " to " + std::to_string(op.size);
    default:
      return what + "other";
  }
}

}  // namespace

// For each point in the trace, splits the operations done so far into durable ones and pending
// ones, then calls `check` for each different folder that keeping some of the pending ones can
// give. `maxChoices` limits the number of pending operations, not of states, and must stay below
// the bit width of std::size_t because of the shift below.
CrashCount forEachCrashState(const FolderTrace& trace, CrashModel model,
                             const std::function<void(const CrashState&)>& check, std::size_t maxChoices) {
  using Kind = FolderOp::Kind;
  CrashCount count;
  for (std::size_t point = 0; point <= trace.ops.size(); ++point) {
    // Which of the operations made so far are durable at this point.
    std::vector<bool> durable(point, false);
    for (std::size_t i = 0; i < point; ++i) {
      const FolderOp& op = trace.ops[i];
      // Another program's write is taken as persisted at once; no sync is needed for it.
      if (op.kind == Kind::kExternal) durable[i] = true;
      if (op.kind == Kind::kSyncFolder) {
        // A sync covers just what came before it, hence j < i. A folder sync settles names and
        // leaves contents pending.
        for (std::size_t j = 0; j < i; ++j) durable[j] = durable[j] || trace.ops[j].onNames();
      }
      if (op.kind == Kind::kSyncFile) {
        for (std::size_t j = 0; j < i; ++j) {
          const FolderOp& earlier = trace.ops[j];
          if (earlier.file != op.file) continue;
          // Under kLinux, syncing a file also settles the creation or link that gave it a name. A
          // rename is not among these and stays pending until the folder is synced.
          const bool itsName = earlier.kind == Kind::kCreate || earlier.kind == Kind::kLink;
          if (earlier.onData() || (itsName && model == CrashModel::kLinux)) durable[j] = true;
        }
      }
    }
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < point; ++i) {
      // Syncs, input and output change nothing in the folder, so whether they persisted is no
      // choice to make.
      if (!durable[i] && (trace.ops[i].onNames() || trace.ops[i].onData())) pending.push_back(i);
    }
    ++count.points;

    // The choices of what of `pending` persisted: every subset, or, when
    // there are too many, ordered prefixes per group (names; each file).
    std::vector<std::vector<bool>> choices;
    if (pending.size() <= maxChoices) {
      // Each bit of `mask` stands for one pending operation, so 3 of them give 8 choices, from
      // none kept (0) to all kept (7).
      for (std::size_t mask = 0; mask < (std::size_t{1} << pending.size()); ++mask) {
        std::vector<bool> keep(pending.size());
        for (std::size_t k = 0; k < pending.size(); ++k) keep[k] = ((mask >> k) & 1) != 0;
        choices.push_back(std::move(keep));
      }
    } else {
      // Groups: -1 for the names, else the file.
      std::map<int, std::vector<std::size_t>> groups;
      for (std::size_t k = 0; k < pending.size(); ++k) {
        const FolderOp& op = trace.ops[pending[k]];
        groups[op.onNames() ? -1 : op.file].push_back(k);
      }
      std::vector<std::vector<bool>> partial{std::vector<bool>(pending.size(), false)};
      for (const auto& [group, members] : groups) {
        std::vector<std::vector<bool>> next;
        for (const auto& base : partial) {
          // Takes 0 to all of a group's operations in order and combines that with each choice of
          // the groups before. With 2 names and 3 writes to one file this gives 3 * 4 = 12 choices
          // instead of 2^5 = 32.
          for (std::size_t length = 0; length <= members.size(); ++length) {
            std::vector<bool> keep = base;
            for (std::size_t m = 0; m < length; ++m) keep[members[m]] = true;
            next.push_back(std::move(keep));
          }
        }
        partial = std::move(next);
      }
      choices = std::move(partial);
    }

    std::set<std::string> seen;
    for (const std::vector<bool>& keep : choices) {
      CrashState state{.point = point, .folder = trace.initial};
      std::size_t k = 0;
      for (std::size_t i = 0; i < point; ++i) {
        // `pending` is in rising order, so `k` moves along with `i` and points at the next pending
        // operation.
        const bool isPending = k < pending.size() && pending[k] == i;
        const bool kept = isPending ? keep[k] : durable[i];
        if (isPending) {
          if (!keep[k])
            state.kept += (state.kept.empty() ? "lost: " : "; lost: ") + describe(i, trace.ops[i]);
          ++k;
        }
        // Kept operations are applied in their original order even when some between them are
        // lost; the order decides which of two changes to the same name or bytes wins.
        if (kept) applyTo(state.folder, trace.ops[i]);
      }
      if (state.kept.empty()) state.kept = "everything done so far";
      // Different choices can give the same folder. For a pending resize to 5 and its 5-byte
      // write, keeping the write alone equals keeping both, so it is checked once, with the text
      // of the choice met first. `seen` starts empty at each point, so an equal folder at a later
      // point is checked again.
      if (!seen.insert(keyOf(state.folder)).second) continue;
      ++count.states;
      check(state);
    }
  }
  return count;
}
