/*
 * Gives the tests their shared tools: whole files read and written, text converted, events logged,
 * a scratch directory, student records in several shapes, and a disk that fails on demand. Records
 * move between the linked Node list and the plain Fields through one table, which drives both
 * directions and the text forms. FaultyDisk passes calls on to another disk; begin() counts a call
 * and picks its fault before the real work, and end() can stop the process after it.
 * ScratchDirectory and FaultyDisk keep state between calls, so the order of calls matters for
 * both.
 */
#include "toolkit.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "records/node.h"
#include "records/record_fields.h"

namespace fs = std::filesystem;

std::optional<std::string> readWholeFile(const fs::path& path) {
  std::error_code error;
  // With an error code a missing path gives false instead of an exception. Directories are turned
  // away here too, before a stream tries to open one.
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> byIconv(const char* to, const char* from, std::string_view in) {
  const iconv_t converter = ::iconv_open(to, from);
  // iconv_open reports failure as the value -1 cast to its handle type, so the handle is compared
  // as an integer.
  if (reinterpret_cast<std::intptr_t>(converter) == -1) return std::nullopt;
  // Three ASCII bytes become 12 in UTF-32, or 16 with a byte order mark, well within the 28 given
  // here.
  std::string out(in.size() * 4 + 16, '\0');  // room for any encoding's growth
  // iconv takes a pointer to non-const text but only moves the pointer; the bytes are not changed.
  char* source = const_cast<char*>(in.data());
  std::size_t sourceLeft = in.size();
  char* target = out.data();
  std::size_t targetLeft = out.size();
  const bool done =
      ::iconv(converter, &source, &sourceLeft, &target, &targetLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(converter);
  // Accepts nothing but a complete conversion: an invalid or broken-off character makes the whole
  // result nullopt.
  if (!done || sourceLeft != 0) return std::nullopt;
  // targetLeft counts the unused bytes, so the difference is what was written.
  out.resize(out.size() - targetLeft);
  return out;
}

std::string utf16File(bool bigEndian, std::string_view text) {
  // The converters with a named byte order write no mark themselves, so it is put in front here.
  // Without a converter the text says so in the file, and the test fails visibly.
  return std::string(bigEndian ? "\xFE\xFF" : "\xFF\xFE") +
         byIconv(bigEndian ? "UTF-16BE" : "UTF-16LE", "UTF-8", text).value_or("(no UTF-16 converter)");
}

bool writeWholeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing brings out errors that buffering would hide until the stream closes. A failed open
  // leaves the stream in a failed state, so this one check covers it as well.
  return static_cast<bool>(out.flush());
}

std::vector<std::string> directoryEntries(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  // A directory that cannot be opened gives an empty list, because its error goes into the code.
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator promises no order, so tests could not compare the lists without sorting.
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Events ----

const char* eventKindName(EventKind kind) {
#define GRADEBOOK_EVENT_KIND_NAME(name) #name,
  // The names come from the same list macro as the kinds, so a kind added there gets its name
  // without a change here.
  static constexpr const char* kNames[] = {GRADEBOOK_EVENT_KINDS(GRADEBOOK_EVENT_KIND_NAME)};
#undef GRADEBOOK_EVENT_KIND_NAME
  static_assert(std::size(kNames) == kEventKindCount);
  const auto index = static_cast<std::size_t>(kind);
  // A value cast from outside the enum gets a text instead of a read past the array.
  return index < std::size(kNames) ? kNames[index] : "an unknown kind";
}

std::ostream& operator<<(std::ostream& out, const RecordEvent& event) {
  out << "{" << eventKindName(event.kind);
  out << " step " << static_cast<int>(event.step) << " error " << event.error << " lines " << event.firstLine
      << "-" << event.lastLine << " count " << event.count << " field " << static_cast<int>(event.field)
      << " reason " << static_cast<int>(event.reason) << " kind of file " << static_cast<int>(event.fileKind)
      << " encoding " << static_cast<int>(event.encoding) << " \"" << event.stored << "\"}";
  return out;
}

// The lambda captures nothing and gets the log through the context pointer, so the log must stay
// alive and in place while the sink is in use.
EventSink EventLog::sink() {
  return EventSink{[](void* context, const RecordEvent& event) {
                     static_cast<EventLog*>(context)->events_.push_back(event);
                   },
                   this};
}

void EventLog::clear() { events_.clear(); }

// ---- ScratchDirectory ----

ScratchDirectory::ScratchDirectory(ScratchOptions options) : options_(std::move(options)) {
  std::error_code error;
  const fs::path parent = options_.parent.empty() ? fs::temp_directory_path(error) : options_.parent;
  // When there is no parent directory, path_ stays empty, and the destructor takes that as nothing
  // to clean up.
  if (error) return;
  std::string pattern = (parent / "gradebook-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X in place, which is why the pattern is a string
  // of its own.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  path_ = pattern;
  if (options_.enter) {
    // Must be saved before the change. The current directory belongs to the whole process, so
    // objects that enter theirs have to be destroyed in reverse order.
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
}

ScratchDirectory::~ScratchDirectory() {
  if (path_.empty()) return;
  // Goes first, so that the process does not stand in a directory that is about to vanish.
  if (options_.enter) fs::current_path(previous_);
  std::error_code ignored;
  // Whatever a test took away, the directory and all below it can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // Runs before the iterator steps into the directory, which needs these rights. Files are left
    // alone: removing one takes rights on its directory, not on the file.
    if (it->is_directory(ignored)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  fs::remove_all(path_, ignored);
}

// ---- Records ----

namespace {

// Where each field of a record is in `Fields`, in the order of kRecordFields:
// a word's text, or any other field's integer.
struct FieldsMember {
  // Exactly one of the two is set in a row; the null one tells the users of the table which kind
  // the field is.
  std::string Fields::*word = nullptr;
  std::int64_t Fields::*number = nullptr;
};
constexpr std::array<FieldsMember, kFieldCount> kFieldsMembers = {{
    {.number = &Fields::id},
    {.word = &Fields::name},
    {.word = &Fields::sex},
    {.number = &Fields::chinese},
    {.number = &Fields::math},
    {.number = &Fields::english},
    {.number = &Fields::total},
}};

// Runs at compile time and compares kinds only, so the order among the integer fields has to be
// kept by hand.
constexpr bool membersMatchFields() {
  for (std::size_t i = 0; i < kFieldCount; ++i)
    if ((kFieldsMembers[i].word != nullptr) != (kRecordFields[i].kind == FieldKind::kWord)) return false;
  return true;
}
static_assert(membersMatchFields(), "kFieldsMembers must follow kRecordFields");

// The fields of `record` as text, in order: a word as it is, an integer in decimal.
std::vector<std::string> fieldTexts(const Fields& record) {
  std::vector<std::string> texts;
  texts.reserve(kFieldsMembers.size());
  for (const FieldsMember& member : kFieldsMembers)
    texts.push_back(member.word != nullptr ? record.*member.word : std::to_string(record.*member.number));
  return texts;
}

}  // namespace

std::string dataLine(const Fields& r) {
  std::string line;
  // The line is empty only before the id, so spaces stand between fields and not at the ends: "1
  // Ann F 1 2 3 6".
  for (const std::string& field : fieldTexts(r)) line += (line.empty() ? "" : " ") + field;
  return line;
}

std::string tableRow(const Fields& r) {
  const std::vector<std::string> fields = fieldTexts(r);
  std::string row = fields[0] + "|";
  // The id alone has no tab before its bar, so a row begins "1|Ann\t|F\t|".
  for (std::size_t i = 1; i < fields.size(); ++i) row += fields[i] + "\t|";
  return row + "\n";
}

// GoogleTest finds this function by its argument type and uses it to show records in failed
// comparisons.
void PrintTo(const Fields& record, std::ostream* out) { *out << dataLine(record); }

Fields fieldsOf(const Node& node) {
  Fields record;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const RecordField& field = kRecordFields[i];
    if (field.kind == FieldKind::kWord) {
      // Makes a string of its own, so the record stays valid after the node is freed.
      record.*kFieldsMembers[i].word = std::string(wordText(field, node));
    } else {
      record.*kFieldsMembers[i].number = node.*field.number;
    }
  }
  return record;
}

Node nodeOf(const Fields& r) {
  // The zeros matter: copying a word below writes no terminator, and at most capacity - 1 bytes,
  // so the last byte of the field stays 0 and ends it.
  Node node{};
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const RecordField& field = kRecordFields[i];
    if (field.kind == FieldKind::kWord) {
      (r.*kFieldsMembers[i].word).copy(field.word(node), field.capacity - 1);
    } else {
      // Keeps the low 32 bits: 2147483648 becomes -2147483648.
      node.*field.number = static_cast<std::int32_t>(r.*kFieldsMembers[i].number);
    }
  }
  return node;
}

std::vector<Fields> recordsOf(const Node& head) {
  std::vector<Fields> records;
  // The head carries no record; the list starts at its next, and an empty list gives an empty
  // result.
  for (const Node* node = head.next; node != nullptr; node = node->next) records.push_back(fieldsOf(*node));
  return records;
}

std::vector<std::string> recordLines(const Node& head) {
  std::vector<std::string> lines;
  for (const Node* node = head.next; node != nullptr; node = node->next)
    lines.push_back(dataLine(fieldsOf(*node)));
  return lines;
}

std::string dataFileOf(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its line end too, and no lines give an empty text.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string fourKilobyteDataFile() {
  std::vector<std::string> lines;
  // The lines take 18, 20 or 22 bytes with their line ends, depending on the digits of i: 9, 90
  // and 101 of them make 4184 bytes, just over 4096.
  for (int i = 1; i <= 200; ++i) lines.push_back(dataLine({i, "name" + std::to_string(i), "F", 1, 2, 3, 6}));
  return dataFileOf(lines);
}

void freeRecords(Node& head) {
  while (head.next != nullptr) {
    Node* gone = head.next;
    // The link is moved on before the node is deleted, so the head never points to freed memory,
    // and a second call finds an empty list. The nodes must come from new.
    head.next = gone->next;
    delete gone;
  }
}

std::int32_t wrappedSum(std::int64_t chinese, std::int64_t math, std::int64_t english) {
  // Adds as unsigned, where overflow wraps by definition: 2147483647 + 1 + 0 gives -2147483648
  // after the cast back.
  const auto sum = static_cast<std::uint32_t>(chinese) + static_cast<std::uint32_t>(math) +
                   static_cast<std::uint32_t>(english);
  return static_cast<std::int32_t>(sum);
}

// ---- Disks ----

const char* callName(DiskCall call) {
  // Indexed by the value of the call, so the names must stand in the order of DiskCall.
  static const char* const names[] = {"openForRead", "read",    "createTempFor", "write",     "sync",
                                      "close",       "replace", "remove",        "createNew", "openForUpdate",
                                      "resize",      "inspect", "openForAppend", "?"};
  return names[static_cast<int>(call)];
}

const FaultyDisk::Fault* FaultyDisk::begin(DiskCall call) {
  // Counted per kind of call and from 1, so a fault with k = 2 on kWrite hits the second write,
  // whatever calls lie between.
  const int count = ++calls_[static_cast<int>(call)];
  history_.push_back(call);
  for (const Fault& fault : faults_) {
    if (fault.call != call || fault.k != count) continue;
    // _exit runs no destructors and flushes nothing, much like a crash just before the call.
    if (fault.action == Action::kExitBefore) ::_exit(kFaultExitStatus);
    if (fault.action == Action::kFail) fired_ = true;
    return &fault;
  }
  return nullptr;
}

// Receives the result of a call already carried out, so kExitAfter ends the process with the
// effect in place.
int FaultyDisk::end(const Fault* fault, int result) {
  if (fault != nullptr && fault->action == Action::kExitAfter) ::_exit(kFaultExitStatus);
  return result;
}

namespace {

bool failing(const FaultyDisk::Fault* fault) {
  return fault != nullptr && fault->action == FaultyDisk::Action::kFail;
}

}  // namespace

int FaultyDisk::openForRead(const std::string& path, FileHandle& handle) {
  const Fault* fault = begin(DiskCall::kOpenForRead);
  if (failing(fault)) return fault->error;
  const int result = next_.openForRead(path, handle);
  // Remembered so that close() can tell a handle opened for reading from one opened for writing.
  if (result == 0) readHandles_.push_back(handle);
  return end(fault, result);
}

int FaultyDisk::read(FileHandle handle, char* buffer, std::size_t capacity, std::size_t& got) {
  // Set before the fault is looked up, so a failed read reports no bytes.
  got = 0;
  const Fault* fault = begin(DiskCall::kRead);
  if (failing(fault)) return fault->error;
  return end(fault, next_.read(handle, buffer, capacity, got));
}

int FaultyDisk::createTempFor(const std::string& target, const std::string& like, FileHandle& handle,
                              std::string& tempPath) {
  const Fault* fault = begin(DiskCall::kCreateTemp);
  // Returns before the real call, so no file is created and neither handle nor tempPath is set.
  if (failing(fault)) return fault->error;
  return end(fault, next_.createTempFor(target, like, handle, tempPath));
}

int FaultyDisk::createNew(const std::string& path, const std::string& like, FileHandle& handle) {
  const Fault* fault = begin(DiskCall::kCreateNew);
  if (failing(fault)) return fault->error;
  return end(fault, next_.createNew(path, like, handle));
}

int FaultyDisk::openForUpdate(const std::string& path, FileHandle& handle) {
  const Fault* fault = begin(DiskCall::kOpenForUpdate);
  if (failing(fault)) return fault->error;
  return end(fault, next_.openForUpdate(path, handle));
}

int FaultyDisk::openForAppend(const std::string& path, const std::string& like, FileHandle& handle,
                              std::uint64_t& size) {
  const Fault* fault = begin(DiskCall::kOpenForAppend);
  if (failing(fault)) return fault->error;
  return end(fault, next_.openForAppend(path, like, handle, size));
}

int FaultyDisk::resize(FileHandle handle, std::uint64_t size) {
  const Fault* fault = begin(DiskCall::kResize);
  if (failing(fault)) return fault->error;
  return end(fault, next_.resize(handle, size));
}

int FaultyDisk::inspect(const std::string& path, FileFacts& facts) {
  const Fault* fault = begin(DiskCall::kInspect);
  if (failing(fault)) return fault->error;
  const int result = next_.inspect(path, facts);
  // Changes the facts only of an existing file whose path ends with the chosen name; other paths
  // are reported as they are.
  if (result == 0 && facts.exists && changeFacts_ && path.ends_with(factsName_)) changeFacts_(facts);
  return end(fault, result);
}

int FaultyDisk::write(FileHandle handle, const char* data, std::size_t size) {
  const Fault* fault = begin(DiskCall::kWrite);
  if (failing(fault)) {
    // Leaves half the data behind, as a disk that fills up would: of 7 bytes, 3 are written. The
    // result is ignored, since the fault's error is returned anyway.
    next_.write(handle, data, size / 2);
    return fault->error;
  }
  return end(fault, next_.write(handle, data, size));
}

int FaultyDisk::sync(FileHandle handle) {
  const Fault* fault = begin(DiskCall::kSync);
  if (failing(fault)) return fault->error;
  return end(fault, next_.sync(handle));
}

int FaultyDisk::close(FileHandle handle) {
  const Fault* fault = begin(DiskCall::kClose);
  // The real close comes even when a failure is to be reported, so that the handle does not leak.
  const int result = next_.close(handle);
  const auto reading = std::find(readHandles_.begin(), readHandles_.end(), handle);
  const bool wasReading = reading != readHandles_.end();
  // The system may give the same handle value to a later file, which must not pass for one being
  // read.
  if (wasReading) readHandles_.erase(reading);
  if (failing(fault)) {
    firedOnReadClose_ = wasReading;
    return fault->error;
  }
  return end(fault, result);
}

int FaultyDisk::replace(const std::string& from, const std::string& to) {
  const Fault* fault = begin(DiskCall::kReplace);
  // A failed replace leaves both files as they were.
  if (failing(fault)) return fault->error;
  return end(fault, next_.replace(from, to));
}

int FaultyDisk::remove(const std::string& path) {
  const Fault* fault = begin(DiskCall::kRemove);
  if (failing(fault)) return fault->error;
  return end(fault, next_.remove(path));
}
