// Google Benchmark timings of gradebook's record list and data file against
// the plain C baseline, side by side, on the same generated data files:
// load, save, list and search at 10^3 to 10^6 records.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "baseline.h"
#include "console/console.h"
#include "console/list_mode.h"
#include "console/roster_modes.h"
#include "console/screens.h"
#include "console/terminal.h"
#include "data_gen.h"
#include "platform/system.h"
#include "records/content_hash.h"
#include "records/data_file.h"
#include "records/disk.h"
#include "records/file_copy.h"
#include "records/record_fields.h"
#include "records/record_list.h"
#include "records/roster_export.h"
#include "records/text_codec.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;

/// A generated data file in a directory of its own, which the benchmarks of
/// its size run in (gradebook's data file name is fixed and relative).
struct DataSet {
  fs::path directory;  ///< holds studentInfo.txt
  LastRecord last;     ///< the record the searches look for
};

/// Where the data sets live; removed when the run ends.
fs::path benchRoot() {
  static const fs::path root = fs::temp_directory_path() / ("gradebook-bench-" + std::to_string(::getpid()));
  return root;
}

/// Returns the data set of `count` records, writing it the first time, and
/// makes its directory the current one.
const DataSet& useDataSet(std::size_t count) {
  static std::map<std::size_t, DataSet> sets;
  auto found = sets.find(count);
  if (found == sets.end()) {
    DataSet set{benchRoot() / std::to_string(count), {}};
    fs::create_directories(set.directory);
    set.last = writeDataFile((set.directory / kDataFileName).string(), count);
    if (set.last.id == 0) std::cerr << "cannot write the data set of " << count << " records\n";
    found = sets.emplace(count, std::move(set)).first;
  }
  fs::current_path(found->second.directory);
  return found->second;
}

/// gradebook's own disk with the flush to the storage device left out, to
/// show how much of a save is that flush.
class NoSyncDisk final : public ForwardingDisk {
 public:
  int sync(FileHandle) override { return 0; }
  int replace(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;  // without the directory flush
  }
};

/// gradebook's own disk, on which the data file has a second name, so that
/// saves write it in place.
class LinkedFileDisk final : public ForwardingDisk {
 public:
  int inspect(const std::string& path, FileFacts& facts) override {
    const int result = ForwardingDisk::inspect(path, facts);
    if (result == 0 && facts.exists) facts.links = 2;
    return result;
  }
};

std::size_t countOf(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void setRecords(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// ---- Load: the data file into an empty list. ----

void BM_Load_Ours(benchmark::State& state) {
  useDataSet(countOf(state));
  Node head{};
  for (auto _ : state) {
    prepareHeapFor(systemDisk(), kDataFileName);  // as the program does before its load
    readFile(&head);
    state.PauseTiming();
    freeRecords(head);
    state.ResumeTiming();
  }
  setRecords(state);
}

void BM_Load_Baseline(benchmark::State& state) {
  useDataSet(countOf(state));
  BaseNode head{};
  for (auto _ : state) {
    baseLoad(&head, kDataFileName);
    state.PauseTiming();
    baseFree(&head);
    state.ResumeTiming();
  }
  setRecords(state);
}

// ---- Save: the whole list to the data file. ----

void BM_Save_Ours(benchmark::State& state) {
  useDataSet(countOf(state));
  Node head{};
  readFile(&head);
  for (auto _ : state) benchmark::DoNotOptimize(saveFile(&head));
  freeRecords(head);
  setRecords(state);
}

void BM_Save_OursWithoutFsync(benchmark::State& state) {
  useDataSet(countOf(state));
  NoSyncDisk disk;
  Node head{};
  readFile(&head);
  for (auto _ : state) benchmark::DoNotOptimize(saveFile(&head, disk, programRecordState()));
  freeRecords(head);
  setRecords(state);
}

void BM_Save_OursInPlace(benchmark::State& state) {
  useDataSet(countOf(state));
  LinkedFileDisk disk;
  Node head{};
  readFile(&head);
  for (auto _ : state) benchmark::DoNotOptimize(saveFile(&head, disk, programRecordState()));
  freeRecords(head);
  setRecords(state);
}

// The same, with the last save made to look long past, so that the save does
// not read the file again to compare its content: the difference between
// the two is the cost of that read.
void BM_Save_OursWithoutFsyncOrCheck(benchmark::State& state) {
  useDataSet(countOf(state));
  NoSyncDisk disk;
  Node head{};
  readFile(&head);
  RecordState& records = programRecordState();
  for (auto _ : state) {
    state.PauseTiming();
    if (records.seen)
      records.seen->at += std::int64_t{3600} * 1000 * 1000 * 1000;  // an hour after the last save
    state.ResumeTiming();
    benchmark::DoNotOptimize(saveFile(&head, disk, records));
  }
  freeRecords(head);
  setRecords(state);
}

// ---- Hash: of the data file's bytes, as each load and save makes it. ----

void BM_Hash_Content(benchmark::State& state) {
  useDataSet(countOf(state));
  const std::string bytes = readWholeFile(kDataFileName).value_or(std::string());
  for (auto _ : state) {
    ContentHash hash;
    hash.add(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(hash.value());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  setRecords(state);
}

// The read a save makes of the data file to compare its content: the file
// read whole through the disk, in the blocks the program uses, and hashed.
void BM_Hash_ReadFile(benchmark::State& state) {
  useDataSet(countOf(state));
  Disk& disk = systemDisk();
  std::string block(kFileBlockSize, '\0');
  for (auto _ : state) {
    FileHandle in = -1;
    if (disk.openForRead(kDataFileName, in) != 0) {
      state.SkipWithError("cannot open the data file");
      break;
    }
    ContentHash hash;
    std::size_t got = 0;
    while (disk.read(in, block.data(), block.size(), got) == 0 && got > 0) hash.add(block.data(), got);
    disk.close(in);
    benchmark::DoNotOptimize(hash.value());
  }
  setRecords(state);
}

void BM_Save_Baseline(benchmark::State& state) {
  useDataSet(countOf(state));
  BaseNode head{};
  baseLoad(&head, kDataFileName);
  for (auto _ : state) benchmark::DoNotOptimize(baseSave(&head, kDataFileName));
  baseFree(&head);
  setRecords(state);
}

// ---- List: the listing screen, written to a file. ----

constexpr const char* kListingFile = "listing.txt";

// Times `list()` once an iteration with standard output on a file of its
// own, made afresh each time; then runs `after()`, untimed, unless it is
// nullptr (the timer is then never paused).
template <typename List, typename After>
void timeListing(benchmark::State& state, List&& list, After&& after) {
  std::cout.flush();
  std::fflush(stdout);
  const int standardOutput = ::dup(STDOUT_FILENO);
  for (auto _ : state) {
    const int out = ::open(kListingFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::close(out);
    list();
    ::dup2(standardOutput, STDOUT_FILENO);
    if constexpr (!std::is_null_pointer_v<std::decay_t<After>>) {
      state.PauseTiming();
      after();
      state.ResumeTiming();
    }
  }
  ::close(standardOutput);
}

void BM_List_Ours(benchmark::State& state) {
  useDataSet(countOf(state));
  Node head{};
  readFile(&head);
  timeListing(
      state,
      [&] {
        printStuInfo(&head);
        flushOutput();
      },
      nullptr);
  freeRecords(head);
  setRecords(state);
}

void BM_List_Baseline(benchmark::State& state) {
  useDataSet(countOf(state));
  BaseNode head{};
  baseLoad(&head, kDataFileName);
  for (auto _ : state) {
    std::FILE* out = std::fopen(kListingFile, "w");
    baseList(&head, out);
    std::fclose(out);
  }
  baseFree(&head);
  setRecords(state);
}

// ---- The listing of the command line, `gradebook --list [--sort=FIELD]`:
// the data file read as last saved, the records put in order and their
// table written to a file, as the whole mode does it. ----

void listMode(benchmark::State& state, RecordOrder order) {
  useDataSet(countOf(state));
  timeListing(
      state, [&] { benchmark::DoNotOptimize(listSavedRecords(order, systemDisk())); },
      [] { freeRecords(List); });
  setRecords(state);
}

void BM_ListMode_Ours(benchmark::State& state) { listMode(state, RecordOrder::kList); }
void BM_ListMode_OursSortedByTotal(benchmark::State& state) { listMode(state, RecordOrder::kTotal); }
void BM_ListMode_OursSortedByName(benchmark::State& state) { listMode(state, RecordOrder::kName); }

// ---- Search: for the last record, by number and by name. ----

void BM_SearchById_Ours(benchmark::State& state) {
  const DataSet& set = useDataSet(countOf(state));
  Node head{};
  prepareHeapFor(systemDisk(), kDataFileName);  // the list as the program holds it
  readFile(&head);
  for (auto _ : state) benchmark::DoNotOptimize(searchStuInfoById(set.last.id, &head));
  freeRecords(head);
  setRecords(state);
}

void BM_SearchById_Baseline(benchmark::State& state) {
  const DataSet& set = useDataSet(countOf(state));
  BaseNode head{};
  baseLoad(&head, kDataFileName);
  for (auto _ : state) benchmark::DoNotOptimize(baseSearchById(set.last.id, &head));
  baseFree(&head);
  setRecords(state);
}

void BM_SearchByName_Ours(benchmark::State& state) {
  const DataSet& set = useDataSet(countOf(state));
  Node head{};
  prepareHeapFor(systemDisk(), kDataFileName);  // the list as the program holds it
  readFile(&head);
  for (auto _ : state) benchmark::DoNotOptimize(searchStuInfoByName(set.last.name.c_str(), &head));
  freeRecords(head);
  setRecords(state);
}

void BM_SearchByName_Baseline(benchmark::State& state) {
  const DataSet& set = useDataSet(countOf(state));
  BaseNode head{};
  baseLoad(&head, kDataFileName);
  for (auto _ : state) benchmark::DoNotOptimize(baseSearchByName(set.last.name.c_str(), &head));
  baseFree(&head);
  setRecords(state);
}

// ---- Codec: names converted one word at a time, as the console's edge does. ----

/// `count` Chinese names in `encoding`, made the first time they are asked for.
const std::vector<std::string>& namesIn(std::size_t count, TextEncoding encoding) {
  static std::map<std::pair<std::size_t, TextEncoding>, std::vector<std::string>> batches;
  auto found = batches.find({count, encoding});
  if (found == batches.end()) {
    std::vector<std::string> names = chineseNames(count);
    for (std::string& name : names) name = convertWord(name, TextEncoding::kUtf8, encoding).value_or(name);
    found = batches.emplace(std::make_pair(count, encoding), std::move(names)).first;
  }
  return found->second;
}

/// Shows each stored name of a file in `file` in a console of `console`.
void showNames(benchmark::State& state, TextEncoding file, TextEncoding console) {
  const std::vector<std::string>& names = namesIn(countOf(state), file);
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(showWord(name, file, console));
  }
  setRecords(state);
}

/// Converts each name typed in a console of `console` for a file in `file`.
void storeNames(benchmark::State& state, TextEncoding console, TextEncoding file) {
  const std::vector<std::string>& names = namesIn(countOf(state), console);
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(convertWord(name, console, file));
  }
  setRecords(state);
}

void BM_Codec_ShowSameFamily(benchmark::State& state) {
  showNames(state, TextEncoding::kUtf8, TextEncoding::kUtf8);
}
void BM_Codec_ShowGbkInUtf8(benchmark::State& state) {
  showNames(state, TextEncoding::kGbk, TextEncoding::kUtf8);
}
void BM_Codec_ShowUtf8InGbk(benchmark::State& state) {
  showNames(state, TextEncoding::kUtf8, TextEncoding::kGbk);
}
void BM_Codec_StoreUtf8InGbk(benchmark::State& state) {
  storeNames(state, TextEncoding::kUtf8, TextEncoding::kGbk);
}
void BM_Codec_StoreGbkInUtf8(benchmark::State& state) {
  storeNames(state, TextEncoding::kGbk, TextEncoding::kUtf8);
}

// ---- Export: every record as a roster, a CSV file. ----

// Formats the roster of the records after `head`, stored in `encoding`,
// into memory, block by block as the export writes them.
void formatInMemory(benchmark::State& state, const Node& head, TextEncoding encoding) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    formatRoster(&head, encoding, "\r\n", [&bytes](std::string_view block) {
      bytes += block.size();
      benchmark::DoNotOptimize(block.data());
      return 0;
    });
  }
  state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
  setRecords(state);
}

void BM_Export_Format(benchmark::State& state) {
  useDataSet(countOf(state));
  Node head{};
  readFile(&head);
  formatInMemory(state, head, TextEncoding::kUtf8);
  freeRecords(head);
}

// The same records with their words in GB18030, as a GBK data file holds
// them: each Chinese word is converted to UTF-8 on its way out.
void BM_Export_FormatGbFile(benchmark::State& state) {
  useDataSet(countOf(state));
  Node head{};
  readFile(&head);
  for (Node* node = head.next; node != nullptr; node = node->next) {
    for (const RecordField& field : kRecordFields) {
      if (field.kind != FieldKind::kWord) continue;
      const std::optional<std::string> gb =
          convertWord(wordText(field, *node), TextEncoding::kUtf8, TextEncoding::kGb18030);
      if (gb && gb->size() < field.capacity) std::memcpy(field.word(*node), gb->c_str(), gb->size() + 1);
    }
  }
  formatInMemory(state, head, TextEncoding::kGb18030);
  freeRecords(head);
}

// The whole mode, `gradebook --export roster.csv`: the data file loaded
// without its lock, the roster written, flushed and renamed into place.
void BM_Export_Ours(benchmark::State& state) {
  useDataSet(countOf(state));
  std::cout.flush();
  std::fflush(stdout);
  const int standardOutput = ::dup(STDOUT_FILENO);
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    ::dup2(nowhere, STDOUT_FILENO);               // the count it says
    prepareHeapFor(systemDisk(), kDataFileName);  // as the program does before the mode
    exportRoster("roster.csv", systemTerminal(), systemDisk(), systemProcess());
    flushOutput();
    ::dup2(standardOutput, STDOUT_FILENO);
    state.PauseTiming();
    freeRecords(List);
    state.ResumeTiming();
  }
  ::close(nowhere);
  ::close(standardOutput);
  setRecords(state);
}

/// Registers `function` for every size, timed in milliseconds.
void add(const char* name, void (*function)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, function)
      ->RangeMultiplier(10)
      ->Range(1000, 1000000)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

/// Registers the benchmarks in pairs, ours before the baseline, runs them and
/// removes the data sets. Returns 0, or 1 on bad arguments.
int main(int argc, char** argv) {
  const ConsoleSession console(systemTerminal(),
                               startProgramRecordState(systemDisk()));  // as the program has them
  add("Load/ours", BM_Load_Ours);
  add("Load/baseline", BM_Load_Baseline);
  add("Save/ours", BM_Save_Ours);
  add("Save/ours_without_fsync", BM_Save_OursWithoutFsync);
  add("Save/ours_in_place", BM_Save_OursInPlace);
  add("Save/ours_without_fsync_or_check", BM_Save_OursWithoutFsyncOrCheck);
  add("Save/baseline", BM_Save_Baseline);
  add("List/ours", BM_List_Ours);
  add("List/baseline", BM_List_Baseline);
  add("ListMode/ours", BM_ListMode_Ours);
  add("ListMode/ours_sorted_by_total", BM_ListMode_OursSortedByTotal);
  add("ListMode/ours_sorted_by_name", BM_ListMode_OursSortedByName);
  add("SearchById/ours", BM_SearchById_Ours);
  add("SearchById/baseline", BM_SearchById_Baseline);
  add("SearchByName/ours", BM_SearchByName_Ours);
  add("SearchByName/baseline", BM_SearchByName_Baseline);
  add("Hash/content", BM_Hash_Content);
  add("Hash/read_file", BM_Hash_ReadFile);
  add("Export/format", BM_Export_Format);
  add("Export/format_gb_file", BM_Export_FormatGbFile);
  add("Export/ours", BM_Export_Ours);
  add("Codec/show_same_family", BM_Codec_ShowSameFamily);
  add("Codec/show_gbk_file_in_utf8", BM_Codec_ShowGbkInUtf8);
  add("Codec/show_utf8_file_in_gbk", BM_Codec_ShowUtf8InGbk);
  add("Codec/store_typed_utf8_in_gbk_file", BM_Codec_StoreUtf8InGbk);
  add("Codec/store_typed_gbk_in_utf8_file", BM_Codec_StoreGbkInUtf8);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const fs::path start = fs::current_path();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::current_path(start);
  std::error_code ignored;
  fs::remove_all(benchRoot(), ignored);
  return 0;
}
