// Crash consistency: the built program works on a data file of 100,000
// records and is killed with SIGKILL at random moments while it makes a
// change (a fixed seed, a bounded number of kills). After every kill the
// data file must load whole and hold exactly the records from before the
// change or from after it; anything else left in the directory must be a
// temporary file of a save ("studentInfo.txt.tmp-*"), which no later run
// takes for the data file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "records/data_file.h"
#include "records/warnings.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;  // data-file lines, in list order

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::int32_t wrappedSum(std::int32_t a, std::int32_t b, std::int32_t c) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b) +
                                   static_cast<std::uint32_t>(c));
}

std::string recordLine(std::int32_t id, const std::string& name, const std::string& sex, std::int32_t chinese,
                       std::int32_t math, std::int32_t english, std::int32_t total) {
  return std::to_string(id) + " " + name + " " + sex + " " + std::to_string(chinese) + " " +
         std::to_string(math) + " " + std::to_string(english) + " " + std::to_string(total);
}

// One change: what is typed for it and the data file's lines after it.
struct Change {
  std::string typed;
  Lines after;
};

// A started program and the write end of its standard input.
struct Running {
  pid_t pid = -1;
  int input = -1;
};

// Starts the program in `directory` with `input` on standard input, which
// stays open: after the change it waits at the continue question. Standard
// output is dropped; standard error goes to the file `errors`.
Running start(const std::string& directory, const std::string& input, const std::string& errors) {
  Running running;
  int in[2];
  if (::pipe(in) != 0) return running;
  running.pid = ::fork();
  if (running.pid == 0) {
    const int out = ::open("/dev/null", O_WRONLY);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::chdir(directory.c_str()) != 0 || out < 0 || err < 0 || ::dup2(in[0], STDIN_FILENO) < 0 ||
        ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
      ::_exit(126);
    }
    ::close(in[1]);
    char program[] = GRADEBOOK_EXE;
    char* const argv[] = {program, nullptr};
    ::execve(program, argv, environ);
    ::_exit(127);
  }
  ::close(in[0]);
  running.input = in[1];
  // The input is far smaller than a pipe holds, so this does not block.
  if (running.pid > 0 && ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ::kill(running.pid, SIGKILL);
  }
  return running;
}

// Waits for the program to end and closes its input. Returns its wait
// status, or -1.
int waitFor(Running& running) {
  int status = -1;
  if (::waitpid(running.pid, &status, 0) != running.pid) status = -1;
  ::close(running.input);
  return status;
}

class CrashTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(directory_.path().empty());
    ASSERT_FALSE(errorsDirectory_.path().empty());
    dataFile_ = directory_.path() + "/" + kDataFileName;
    errors_ = errorsDirectory_.path() + "/stderr";
  }

  // A random change to `lines`: add a record, delete one or change a score.
  Change randomChange(const Lines& lines) {
    Change change{"", lines};
    const unsigned kind = static_cast<unsigned>(random_() % 3);
    if (kind == 0 || lines.empty()) {
      const std::int32_t id = nextId_++;
      const std::int32_t score = static_cast<std::int32_t>(random_() % 201) - 100;
      change.typed = "1 " + std::to_string(id) + " 新生" + std::to_string(id) + " 女 " +
                     std::to_string(score) + " 2147483647 1\n";
      change.after.insert(change.after.begin(), recordLine(id, "新生" + std::to_string(id), "女", score,
                                                           2147483647, 1, wrappedSum(score, 2147483647, 1)));
      return change;
    }
    const std::size_t index = random_() % lines.size();
    std::istringstream fields(lines[index]);
    std::int32_t id, chinese, math, english, total;
    std::string name, sex;
    fields >> id >> name >> sex >> chinese >> math >> english >> total;
    if (kind == 1) {
      change.typed = "2 " + std::to_string(id) + "\n";
      change.after.erase(change.after.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
      const std::int32_t newMath = math == 77 ? 78 : 77;
      change.typed = "3 " + std::to_string(id) + " 4 " + std::to_string(newMath) + " 0\n";
      change.after[index] =
          recordLine(id, name, sex, chinese, newMath, english, wrappedSum(chinese, newMath, english));
    }
    return change;
  }

  // Loads the data file with the program's own loader. Returns its records
  // as lines; `warned` counts the warnings it gave.
  Lines loaded(int& warned) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory_.path());
    static int count;
    count = 0;
    const WarningSink old = setWarningSink([](const Warning&) { ++count; });
    Node head{};
    readFile(&head);
    setWarningSink(old);
    std::filesystem::current_path(previous);
    Lines lines;
    while (head.next != nullptr) {
      Node* node = head.next;
      lines.push_back(recordLine(node->id, std::string(fieldText(node->name, kNameCapacity)),
                                 std::string(fieldText(node->sex, kSexCapacity)), node->chinese, node->math,
                                 node->english, node->total));
      head.next = node->next;
      delete node;
    }
    warned = count;
    return lines;
  }

  // The names in the directory other than the data file.
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) {
      const std::string name = entry.path().filename();
      if (name != kDataFileName) names.push_back(name);
    }
    return names;
  }

  TempDirectory directory_;
  TempDirectory errorsDirectory_;
  std::string dataFile_;
  std::string errors_;
  std::mt19937 random_{20261221};
  std::int32_t nextId_ = 500000;
};

constexpr int kRecords = 100000;
constexpr int kKills = GRADEBOOK_CRASH_KILLS;  // set by the build: fewer in a sanitizer build

TEST_F(CrashTest, AKilledSaveLeavesTheOldListOrTheNewOneNeverAMixture) {
  Lines lines;
  for (int i = 0; i < kRecords; ++i) {
    lines.push_back(recordLine(100000 + i, "学生" + std::to_string(i), i % 2 == 0 ? "男" : "F", i % 101, 60,
                               i % 7 == 0 ? 2147483647 : -i, i));
  }
  std::ofstream(dataFile_, std::ios::binary) << joined(lines);

  // One change to its end, timed: the kills fall anywhere in such a run.
  Change change = randomChange(lines);
  const Clock::time_point begun = Clock::now();
  Running running = start(directory_.path(), change.typed + "0\n", errors_);
  ASSERT_GT(running.pid, 0);
  int status = waitFor(running);
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  lines = change.after;
  ASSERT_EQ(readAll(dataFile_), joined(lines));

  int before = 0, after = 0, tempsLeft = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(testing::Message() << "kill " << kill);
    change = randomChange(lines);
    const auto delay =
        std::chrono::microseconds(random_() % static_cast<unsigned>(runTime.count() * 6 / 5 + 1));
    running = start(directory_.path(), change.typed, errors_);
    ASSERT_GT(running.pid, 0);
    std::this_thread::sleep_for(delay);
    ::kill(running.pid, SIGKILL);
    status = waitFor(running);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended before the kill: " << status;
    EXPECT_EQ(readAll(errors_), "");

    int warned = 0;
    const Lines found = loaded(warned);
    EXPECT_EQ(warned, 0) << "the data file does not load whole";
    const std::string bytes = readAll(dataFile_);
    if (bytes == joined(change.after)) {
      ++after;
      lines = change.after;
    } else {
      ++before;
      ASSERT_EQ(bytes, joined(lines)) << "neither the list before the change nor the one after it";
    }
    EXPECT_EQ(found, lines);
    for (const std::string& name : others()) {
      EXPECT_EQ(name.rfind(std::string(kDataFileName) + ".tmp-", 0), 0U) << name;
    }
    tempsLeft = static_cast<int>(others().size());
  }

  // A run after all those kills ignores what they left, and saves in full.
  change = randomChange(lines);
  running = start(directory_.path(), change.typed + "0\n", errors_);
  ASSERT_GT(running.pid, 0);
  status = waitFor(running);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readAll(errors_), "");
  EXPECT_EQ(readAll(dataFile_), joined(change.after));
  RecordProperty("kills", kKills);
  RecordProperty("before", before);
  RecordProperty("after", after);
  RecordProperty("tempFilesLeft", tempsLeft);
  std::cout << kKills << " kills: " << before << " left the list before the change, " << after
            << " the list after it; " << tempsLeft << " temporary files left by killed saves\n";
}

}  // namespace
