// Unit tests of the console's words for what the record layer reports, of
// a session's hold on the record layer's program state, and of reading
// typed answers: refused numbers, line ends, words cut to their fields.
#include "console/console.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/control_event.h"
#include "console/event_text.h"
#include "console/texts.h"
#include "fake_terminal.h"
#include "records/disk.h"
#include "records/node.h"
#include "records/record_event.h"
#include "records/record_state.h"
#include "toolkit.h"

namespace {

text::Table utf8Table() {
  text::Table table;
  for (std::size_t id = 0; id < text::kCount; ++id) table[id] = text::kUtf8[id];
  return table;
}

// Every message, word for word as users and their transcripts know it.
TEST(EventTextTest, EachEventIsWordedAsItAlwaysWas) {
  const struct {
    RecordEvent event;
    std::string text;
  } cases[] = {
      {{.kind = EventKind::kInsertOutOfMemory}, "内存不足，未能添加这条记录。"},
      {{.kind = EventKind::kWordCut,
        .firstLine = 3,
        .lastLine = 3,
        .field = WordField::kName,
        .stored = "nnn"},
       "studentInfo.txt 第 3 行：姓名过长，已截断为“nnn”。"},
      {{.kind = EventKind::kWordCut,
        .firstLine = 12,
        .lastLine = 12,
        .field = WordField::kSex,
        .stored = "男男男"},
       "studentInfo.txt 第 12 行：性别过长，已截断为“男男男”。"},
      {{.kind = EventKind::kRecordSkipped, .firstLine = 2, .lastLine = 2},
       "studentInfo.txt 第 2 行的记录无法完整读取，已跳过。"},
      {{.kind = EventKind::kRecordSkipped, .firstLine = 1, .lastLine = 2},
       "studentInfo.txt 第 1 至 2 行的记录无法完整读取，已跳过。"},
      {{.kind = EventKind::kStrayText, .firstLine = 3, .lastLine = 3},
       "studentInfo.txt 第 3 行：记录后面多出的内容已舍弃，记录本身已读入。"},
      {{.kind = EventKind::kNulBytes, .firstLine = 4, .lastLine = 4, .count = 1},
       "studentInfo.txt 第 4 行有 1 个空字节（NUL），已跳过。这可能是断电或保存中断留下的。"},
      {{.kind = EventKind::kNulBytesAtEnd, .firstLine = 3, .lastLine = 9, .count = 4096},
       "studentInfo.txt 第 3 至 9 行（文件末尾）有 4096 个空字节（NUL），已跳过。"
       "这多半是保存中断或断电留下的，文件中可能混有新旧两个版本的记录，请核对。"},
      {{.kind = EventKind::kCannotRead, .error = EACCES},
       "无法读取 studentInfo.txt：没有权限。为了不覆盖其中的记录，本次运行不会改写它。"},
      {{.kind = EventKind::kNotRegularFile, .fileKind = FileKind::kFolder},
       "studentInfo.txt 是文件夹，不是存放记录的普通文件。本次运行不会读取或改写它。"},
      {{.kind = EventKind::kNotRegularFile, .fileKind = FileKind::kFifo},
       "studentInfo.txt 是命名管道（FIFO），不是存放记录的普通文件。本次运行不会读取或改写它。"},
      {{.kind = EventKind::kNotRegularFile, .fileKind = FileKind::kSocket},
       "studentInfo.txt 是套接字，不是存放记录的普通文件。本次运行不会读取或改写它。"},
      {{.kind = EventKind::kNotRegularFile, .fileKind = FileKind::kOther},
       "studentInfo.txt 是特殊文件，不是存放记录的普通文件。本次运行不会读取或改写它。"},
      {{.kind = EventKind::kNotRegularFile, .fileKind = FileKind::kDevice, .stored = "/dev/sdb1"},
       "studentInfo.txt 是指向 /dev/sdb1 "
       "的链接，但那是设备，不是存放记录的普通文件。本次运行不会读取或改写它。"},
      {{.kind = EventKind::kNotAtomic, .reason = InPlaceReason::kAcl},
       "studentInfo.txt 带有访问控制列表（ACL），新建的文件不能保留它，"
       "所以保存时直接改写这个文件：如果保存中途出错或断电，文件里可能新旧记录混在一起，"
       "下次启动时程序会指出来。"},
      {{.kind = EventKind::kReadIncomplete, .error = EISDIR},
       "未能读完 studentInfo.txt：同名的文件夹已存在。为了不覆盖文件中还没读到的记录，本次运行不会改写它。"},
      {{.kind = EventKind::kReadIncomplete, .error = ENOMEM},
       "未能读完 studentInfo.txt：内存不足。为了不覆盖文件中还没读到的记录，本次运行不会改写它。"},
      {{.kind = EventKind::kBackedUp}, "已把原来的 studentInfo.txt 备份为 studentInfo.txt.bak。"},
      {{.kind = EventKind::kBackupHoldsIt},
       "原来的 studentInfo.txt 之前已备份为 studentInfo.txt.bak，内容相同，这次不再重复备份。"},
      {{.kind = EventKind::kKeptEarlierBackup, .stored = "studentInfo.txt.bak-20261221-090000"},
       "之前的备份 studentInfo.txt.bak 已另存为 studentInfo.txt.bak-20261221-090000。"},
      {{.kind = EventKind::kKeepBackupFailed, .step = FileStep::kCreateCopy, .error = ENOSPC},
       "无法另存之前的备份 studentInfo.txt.bak（创建副本）：磁盘空间不足。"
       "为了不覆盖旧的备份，也不丢失被跳过的内容，本次运行不会改写 studentInfo.txt。"},
      {{.kind = EventKind::kBackupFailed, .step = FileStep::kCreateTemp, .error = EACCES},
       "无法把 studentInfo.txt 备份为 studentInfo.txt.bak（创建临时文件）：没有权限。"
       "为了不丢失被跳过的内容，本次运行不会改写 studentInfo.txt。"},
      {{.kind = EventKind::kBackupFailed, .step = FileStep::kReadOriginal, .error = EIO},
       "无法把 studentInfo.txt 备份为 studentInfo.txt.bak（读取原文件）：读写设备出错。"
       "为了不丢失被跳过的内容，本次运行不会改写 studentInfo.txt。"},
      {{.kind = EventKind::kSaveRefused},
       "未保存 "
       "studentInfo.txt：启动时没能完整读取或备份这个文件，为了不覆盖其中的记录，本次运行不会改写它。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kWrite, .error = EFBIG},
       "无法保存 studentInfo.txt（写入）：文件超出大小限制。修改还在程序中，下次保存成功时会一起写入。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kSync, .error = ENOSPC},
       "无法保存 studentInfo.txt（写入磁盘）：磁盘空间不足。修改还在程序中，下次保存成功时会一起写入。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kCreateTemp, .error = kErrorNoFileLeft},
       "无法保存 studentInfo.txt（创建临时文件）：磁盘上无法再新建文件（文件数已达上限）。"
       "修改还在程序中，下次保存成功时会一起写入。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kCloseTemp, .error = EDQUOT},
       "无法保存 studentInfo.txt（关闭临时文件）：超出磁盘配额。修改还在程序中，下次保存成功时会一起写入。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kReplace, .error = EROFS},
       "无法保存 studentInfo.txt（替换原文件）：文件系统只读。修改还在程序中，下次保存成功时会一起写入。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kCreateTemp, .error = 9999},
       "无法保存 studentInfo.txt（创建临时文件）：系统错误（错误码 "
       "9999）。修改还在程序中，下次保存成功时会一起写入。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kNone, .error = EIO},
       "无法保存 studentInfo.txt（写入）：读写设备出错。修改还在程序中，下次保存成功时会一起写入。"},
      {{.kind = EventKind::kMixedEncodings, .count = 2, .encoding = TextEncoding::kGbk},
       "studentInfo.txt 中混用了 UTF-8 和 GBK/GB18030 两种编码：大多数姓名和性别用的是 GBK，"
       "其余 2 个已在读入时转换为 GBK。以后整个文件都用 GBK 保存，原来的文件保留为备份 "
       "studentInfo.txt.bak。"},
      {{.kind = EventKind::kMixedEncodings, .count = 1, .encoding = TextEncoding::kGb18030},
       "studentInfo.txt 中混用了 UTF-8 和 GBK/GB18030 两种编码：大多数姓名和性别用的是 GB18030，"
       "其余 1 个已在读入时转换为 GB18030。以后整个文件都用 GB18030 保存，原来的文件保留为备份 "
       "studentInfo.txt.bak。"},
      {{.kind = EventKind::kMixedEncodings, .count = 7, .encoding = TextEncoding::kUtf8},
       "studentInfo.txt 中混用了 UTF-8 和 GBK/GB18030 两种编码：大多数姓名和性别用的是 UTF-8，"
       "其余 7 个已在读入时转换为 UTF-8。以后整个文件都用 UTF-8 保存，原来的文件保留为备份 "
       "studentInfo.txt.bak。"},
      {{.kind = EventKind::kDataFileInUse},
       "studentInfo.txt 正被另一个正在运行的 gradebook 使用。请先关闭那一个，再启动本程序。"},
      {{.kind = EventKind::kNoLock, .error = EACCES},
       "无法锁定 studentInfo.txt（没有权限），本次运行不能阻止另一个 gradebook 同时改写它。"},
      {{.kind = EventKind::kDanglingLink, .stored = "/media/usb/studentInfo.txt"},
       "studentInfo.txt 是指向 /media/usb/studentInfo.txt 的链接，但那个文件不存在（例如所在的盘没有接上）。"
       "本次运行不会改写它，链接保持原样。"},
      {{.kind = EventKind::kNotAtomic, .reason = InPlaceReason::kLinks},
       "studentInfo.txt 有多个硬链接，所以保存时直接改写这个文件："
       "如果保存中途出错或断电，文件里可能新旧记录混在一起，下次启动时程序会指出来。"},
      {{.kind = EventKind::kNotAtomic, .reason = InPlaceReason::kOwner},
       "studentInfo.txt 属于其他用户或用户组，新建的文件不能保留原来的所有者，所以保存时直接改写这个文件："
       "如果保存中途出错或断电，文件里可能新旧记录混在一起，下次启动时程序会指出来。"},
      {{.kind = EventKind::kNotAtomic, .reason = InPlaceReason::kFolder},
       "studentInfo.txt 所在的文件夹不允许新建文件，所以保存时直接改写这个文件："
       "如果保存中途出错或断电，文件里可能新旧记录混在一起，下次启动时程序会指出来。"},
      {{.kind = EventKind::kNotAtomic, .reason = InPlaceReason::kMounted},
       "studentInfo.txt 是单独挂载到这里的（例如与容器共享的文件），系统不允许用新文件替换它，"
       "所以保存时直接改写这个文件：如果保存中途出错或断电，文件里可能新旧记录混在一起，下次启动时程序会指出"
       "来。"},
      {{.kind = EventKind::kSaveFailedInPlace, .step = FileStep::kWriteAccess, .error = EACCES},
       "无法保存 studentInfo.txt（原文件不可写入）：没有权限。这个文件可能只写了一部分；"
       "修改还在程序中，下次保存成功时会完整写入。"},
      {{.kind = EventKind::kSaveFailedInPlace, .step = FileStep::kOpenOriginal, .error = EIO},
       "无法保存 studentInfo.txt（打开原文件）：读写设备出错。这个文件可能只写了一部分；"
       "修改还在程序中，下次保存成功时会完整写入。"},
      {{.kind = EventKind::kSaveFailedInPlace, .step = FileStep::kReserve, .error = ENOSPC},
       "无法保存 studentInfo.txt（预留磁盘空间）：磁盘空间不足。这个文件可能只写了一部分；"
       "修改还在程序中，下次保存成功时会完整写入。"},
      {{.kind = EventKind::kSaveFailedInPlace, .step = FileStep::kTruncate, .error = EROFS},
       "无法保存 studentInfo.txt（截断原文件）：文件系统只读。这个文件可能只写了一部分；"
       "修改还在程序中，下次保存成功时会完整写入。"},
      {{.kind = EventKind::kSaveFailedInPlace, .step = FileStep::kCloseOriginal, .error = EDQUOT},
       "无法保存 studentInfo.txt（关闭原文件）：超出磁盘配额。这个文件可能只写了一部分；"
       "修改还在程序中，下次保存成功时会完整写入。"},
      {{.kind = EventKind::kKeptOtherVersion, .stored = "studentInfo.txt.changed-20261221-090000"},
       "studentInfo.txt 在本程序运行期间被其他程序改动过，那个版本已另存为 "
       "studentInfo.txt.changed-20261221-090000。"},
      {{.kind = EventKind::kKeepOtherFailed, .step = FileStep::kCloseCopy, .error = EIO},
       "studentInfo.txt 在本程序运行期间被其他程序改动过，但无法另存那个版本（关闭副本）：读写设备出错。"
       "为了不覆盖它，这次没有保存；修改还在程序中。"},
      {{.kind = EventKind::kKeepOtherFailed, .step = FileStep::kCreateCopy, .error = ENOSPC},
       "studentInfo.txt 在本程序运行期间被其他程序改动过，但无法另存那个版本（创建副本）：磁盘空间不足。"
       "为了不覆盖它，这次没有保存；修改还在程序中。"},
      {{.kind = EventKind::kKeptLeftover, .stored = "studentInfo.txt.kept-Ab12Cd"},
       "studentInfo.txt 不存在，但有一次中断的保存留下了文件，已保留为 studentInfo.txt.kept-Ab12Cd："
       "其中可能有最近的记录，但不一定完整。本次运行从空的名单开始；"
       "要用那些记录，请退出程序，查看这个文件，确认无误后把它改名为 studentInfo.txt。"},
      {{.kind = EventKind::kKeepDeletedFailed, .step = FileStep::kOpenForAppend, .error = EROFS},
       "无法把要删除的记录写入 studentInfo.txt.deleted（打开文件）：文件系统只读。"
       "为了不丢失这条记录，这次没有删除它，它还在名单中；解决这个问题后可以再删除一次。"},
      {{.kind = EventKind::kKeepDeletedFailed, .step = FileStep::kSync, .error = ENOSPC},
       "无法把要删除的记录写入 studentInfo.txt.deleted（写入磁盘）：磁盘空间不足。"
       "为了不丢失这条记录，这次没有删除它，它还在名单中；解决这个问题后可以再删除一次。"},
      {{.kind = EventKind::kKeepDeletedFailed, .step = FileStep::kCloseAppended, .error = EIO},
       "无法把要删除的记录写入 studentInfo.txt.deleted（关闭文件）：读写设备出错。"
       "为了不丢失这条记录，这次没有删除它，它还在名单中；解决这个问题后可以再删除一次。"},
  };
  const text::Table texts = utf8Table();
  bool worded[kEventKindCount] = {};
  for (const auto& c : cases) {
    EXPECT_EQ(eventText(c.event, texts), c.text) << c.event;
    worded[static_cast<std::size_t>(c.event.kind)] = true;
  }
  // A kind added to the list needs its words here too.
  for (const EventKind kind : kEventKinds) {
    EXPECT_TRUE(worded[static_cast<std::size_t>(kind)]) << "no case words " << eventKindName(kind);
  }
}

// The reasons for every other code the program names.
TEST(EventTextTest, EachKnownErrorHasItsOwnWords) {
  const struct {
    int error;
    const char* why;
  } cases[] = {
      {EPERM, "没有权限"},
      {EIO, "读写设备出错"},
      {ENOENT, "文件或文件夹不存在"},
      {ENOTDIR, "路径中有一项不是文件夹"},
      {EMFILE, "打开的文件过多"},
      {ENFILE, "打开的文件过多"},
      {EBUSY, "文件正被占用"},
      {kErrorNotRegularFile, "不是普通文件"},
      {kErrorLockNotRegular, "锁文件不是普通文件"},
      {kErrorAclNotKept, "无法保留文件的访问控制列表（ACL）"},
      {ETXTBSY, "文件正被其他程序打开，请在那个程序中关闭它"},
  };
  const text::Table texts = utf8Table();
  for (const auto& c : cases) {
    EXPECT_EQ(
        eventText({.kind = EventKind::kCannotRead, .error = c.error}, texts),
        std::string("无法读取 studentInfo.txt：") + c.why + "。为了不覆盖其中的记录，本次运行不会改写它。");
  }
}

// A session routes the events of the record state it serves to standard
// error, after the output printed before them, in the console's encoding;
// stored bytes are shown as they are. It sets the state's encodings and
// leaves the rest as its owner made it; when it ends, its sink is gone.
TEST(ConsoleSessionTest, EventsReachStandardErrorInTheConsolesEncoding) {
  const std::string gbkTruncated = "\xBD\xD8\xB6\xCF";  // 截断 in GBK
  const std::string stored = "\xC4\xD0\xC4\xD0";        // 男男 in GBK, as stored
  for (const bool convertible : {true, false}) {
    SCOPED_TRACE(convertible ? "GBK console" : "GBK console without a converter");
    FakeTerminal terminal(false, TextEncoding::kGbk);
    terminal.refuseConversion(!convertible);
    RecordState records;
    records.target.keepFile = true;  // as its owner might have it
    {
      const ConsoleSession session(terminal, records);
      EXPECT_EQ(records.encoding, TextEncoding::kGbk);
      EXPECT_EQ(records.consoleEncoding, TextEncoding::kGbk);
      EXPECT_TRUE(records.target.keepFile) << "the rest is the owner's";
      printPrompt(text::kNotFound);
      records.events({.kind = EventKind::kWordCut,
                      .firstLine = 4,
                      .lastLine = 4,
                      .field = WordField::kSex,
                      .stored = stored});
      EXPECT_EQ(terminal.output(), convertible ? "\xB2\xE9\xCE\xDE\xB4\xCB\xC8\xCB\xA3\xA1" : "查无此人！")
          << "the output before an event is written first";
    }
    const std::string& line = terminal.errors();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    EXPECT_NE(line.find(stored), std::string::npos);
    EXPECT_EQ(line.find(gbkTruncated) != std::string::npos, convertible);
    EXPECT_EQ(line.find("截断") != std::string::npos, !convertible);
    EXPECT_EQ(records.events.receive, nullptr) << "the sink went with the session";
  }
}

// What the Windows console's control handler does with each code it can
// be called with.
TEST(ControlEventTest, EveryEventEndsTheRunAndOnlyClosingOnesTakeTheConsole) {
  const struct {
    std::uint32_t code;
    ControlEvent event;
    bool endsRun;
    bool consoleGoes;
  } cases[] = {
      {0, ControlEvent::kCtrlC, true, false},
      {1, ControlEvent::kCtrlBreak, true, false},
      {2, ControlEvent::kClose, true, true},
      {5, ControlEvent::kLogoff, true, true},
      {6, ControlEvent::kShutdown, true, true},
      {3, ControlEvent::kOther, false, false},
      {4, ControlEvent::kOther, false, false},
      {7, ControlEvent::kOther, false, false},
      {0xFFFFFFFFU, ControlEvent::kOther, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(controlEventOf(c.code), c.event);
    const ControlResponse response = respondTo(c.event);
    EXPECT_EQ(response.endsRun, c.endsRun);
    EXPECT_EQ(response.consoleGoes, c.consoleGoes);
  }
  EXPECT_EQ(static_cast<int>(kInterruptedExitCode), -1073741510);  // as Windows reports it to a signed caller
}

// How a session ends at a prompt: on a terminal the line is finished; an
// interruption gives its status and its word for the user; unsaved
// changes give the last line on standard error, a held console and status 1.
TEST(ConsoleSessionTest, EachEndGivesItsStatusAndLeavesATerminalOnAFreshLine) {
  const std::string unsavedLine =
      "本次运行有 2 处修改没有保存到 studentInfo.txt，程序结束后这些修改就丢失了。\n";
  const struct {
    bool isTerminal;
    std::optional<int> interruption;
    long unsaved;
    std::string out;
    int status;
  } cases[] = {
      {true, std::nullopt, 0, "学号:\n", 0},
      {false, std::nullopt, 0, "学号:", 0},
      {true, 130, 0, "学号:\n输入已中断，这条记录没有添加。\n", 130},
      {false, 143, 0, "学号:", 143},
      {true, 130, 2, "学号:\n输入已中断，这条记录没有添加。\n", 1},
      {false, std::nullopt, 2, "学号:", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out + " " + std::to_string(c.status));
    FakeTerminal terminal(c.isTerminal);
    terminal.setInput(std::string());
    terminal.interruptAtEnd(c.interruption);
    RecordState records;
    const ConsoleSession session(terminal, records);
    EXPECT_EQ(askInt(text::kAddId), std::nullopt);
    EXPECT_TRUE(inputEnded());
    printIfInterrupted(text::kAddNotAdded);
    records.ledger.unsavedChanges = c.unsaved;
    EXPECT_EQ(endRun(), c.status);
    EXPECT_EQ(terminal.output(), c.out);
    EXPECT_EQ(terminal.errors(), c.unsaved > 0 ? unsavedLine : "");
    EXPECT_EQ(terminal.holds(), c.unsaved > 0 ? 1 : 0);
  }
}

// The end of a run tries a failed save once more: when it succeeds, the run
// ends as a clean one; when it fails as before, only the count of lost
// changes is added; a new failure is said before it.
TEST(ConsoleSessionTest, TheEndOfARunTriesAFailedSaveOnceMore) {
  const std::string lost = "本次运行有 1 处修改没有保存到 studentInfo.txt，程序结束后这些修改就丢失了。\n";
  const struct {
    const char* name;
    bool folderInTheWay;  // a folder of the data file's name makes the retry fail
    std::optional<RecordEvent> failure;
    int status;
    std::string errors;
  } cases[] = {
      {"it succeeds", false,
       RecordEvent{.kind = EventKind::kSaveFailed, .step = FileStep::kWrite, .error = ENOSPC}, 0, ""},
      {"it fails anew", true,
       RecordEvent{.kind = EventKind::kSaveFailed, .step = FileStep::kWrite, .error = ENOSPC}, 1,
       "无法保存 "
       "studentInfo.txt（替换原文件）：同名的文件夹已存在。修改还在程序中，下次保存成功时会一起写入。\n" +
           lost},
      {"nothing failed, or the save was refused", false, std::nullopt, 1, lost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDirectory scratch;
    if (c.folderInTheWay) std::filesystem::create_directory("studentInfo.txt");
    FakeTerminal terminal(false);
    terminal.setInput(std::string());
    RecordState records{.disk = &systemDisk()};
    const ConsoleSession session(terminal, records);
    records.ledger.unsavedChanges = 1;
    records.ledger.failedSave = c.failure;
    EXPECT_EQ(endRun(), c.status);
    EXPECT_EQ(terminal.errors(), c.errors);
    EXPECT_EQ(terminal.holds(), c.status);
    EXPECT_EQ(readWholeFile("studentInfo.txt").has_value(), c.status == 0);
  }
}

// A write to standard output that fails is said once and ends the input,
// even with answers typed ahead.
TEST(ConsoleSessionTest, AFailedWriteIsSaidOnceAndEndsTheInput) {
  FakeTerminal terminal(true);
  terminal.setInput("1 2 3");
  terminal.failOutput(true);
  RecordState records;
  const ConsoleSession session(terminal, records);
  EXPECT_EQ(askInt(text::kAddId), std::nullopt);
  EXPECT_EQ(askInt(text::kAddMath), std::nullopt);
  EXPECT_EQ(endRun(), 1);
  EXPECT_EQ(terminal.errors(), "gradebook: 无法写入标准输出，程序就此结束。\n");
}

// One read of a typed answer and what it must give.
struct Answer {
  std::size_t capacity;  // of the word's field; 0 for a number
  std::string value;     // the number or the word stored; "<end>" when the input ended
  int refused = 0;       // for a number: how many answers were refused first
  bool cut = false;      // for a word: it was cut, and the user told
};

Answer number(std::string value, int refused = 0) { return {0, std::move(value), refused}; }
Answer word(std::string value, std::size_t capacity = kNameCapacity, bool cut = false) {
  return {capacity, std::move(value), 0, cut};
}
Answer cutWord(std::string kept, std::size_t capacity) { return word(std::move(kept), capacity, true); }

struct TypedCase {
  const char* name;
  std::string typed;
  std::vector<Answer> answers;
  TextEncoding encoding = TextEncoding::kUtf8;
};

std::string repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// Reads each answer of `c` in a session over its typed input, and checks
// the values and everything the session printed while reading them.
void readAnswers(const TypedCase& c) {
  SCOPED_TRACE(c.name);
  FakeTerminal terminal(false, c.encoding);
  terminal.setInput(c.typed);
  RecordState records;
  const ConsoleSession session(terminal, records);
  const Prompt again{text::kAddChinese, false};
  std::string expected;
  for (const Answer& answer : c.answers) {
    std::string value;
    if (answer.capacity == 0) {
      const std::optional<std::int32_t> read = readInt(again);
      value = read ? std::to_string(*read) : "<end>";
      for (int i = 0; i < answer.refused; ++i) {
        expected +=
            std::string(shownText(text::kWantWholeNumber)) + "\n" + std::string(shownText(again.text));
      }
    } else {
      char field[kNameCapacity + 8];
      value = readWord(field, answer.capacity, again) ? std::string(field) : "<end>";
      if (answer.cut) expected += std::string(shownText(text::kWordCut)) + answer.value + "\n";
    }
    EXPECT_EQ(value, answer.value);
  }
  flushOutput();
  EXPECT_EQ(terminal.output(), expected);
}

// A refused number drops the rest of its line, whatever ends the line: an
// LF, a CR LF or a lone CR; the next line's answer is still read.
TEST(ConsoleInputTest, ARefusedAnswerDropsItsLineAlone) {
  const TypedCase cases[] = {
      {"LF lines", "x 1\n7\n8\n", {number("7", 1), number("8")}},
      {"CR LF lines", "x 1\r\n7\r\n8\r\n", {number("7", 1), number("8")}},
      {"CR lines", "x 1\r7\r8\r", {number("7", 1), number("8")}},
      {"CR lines, several refused", "a\rb b\r-\r\r9\r", {number("9", 3)}},
      {"CR lines, a word after a number", "x\r5 Ann\rF\r", {number("5", 1), word("Ann"), word("F")}},
      {"CR line, then the end", "x\r", {number("<end>", 1)}},
      {"a number is read up to its first non-digit", "85.5\r6\r", {number("85"), number("6", 1)}},
      {"the rest of a token is the next answer", "9o\r", {number("9"), word("o")}},
  };
  for (const TypedCase& c : cases) readAnswers(c);
}

// In a GB18030 console a typed word is cut at a whole character, two- or
// four-byte, at the limits of the name (99 bytes) and the sex (11 bytes).
TEST(ConsoleInputTest, Gb18030WordsAreCutAtWholeCharacters) {
  const std::string smile = "\x94\x39\xFC\x36";  // U+1F600, four bytes in GB18030
  const std::string zhong = "\xD6\xD0";          // 中, two bytes
  const std::string nan = "\xC4\xD0";            // 男, two bytes
  constexpr std::size_t kName = kNameCapacity;
  constexpr std::size_t kSex = kSexCapacity;
  const TypedCase cases[] = {
      {"name of 99 bytes ending in a two-byte character",
       "x" + repeat(smile, 24) + zhong,
       {word("x" + repeat(smile, 24) + zhong, kName)}},
      {"name of 99 bytes ending in a four-byte character",
       "xyz" + repeat(smile, 24),
       {word("xyz" + repeat(smile, 24), kName)}},
      {"four-byte character across the name's end",
       repeat(smile, 25) + " xyzw" + repeat(smile, 24),
       {cutWord(repeat(smile, 24), kName), cutWord("xyzw" + repeat(smile, 23), kName)}},
      {"two-byte character across the name's end",
       zhong + repeat(smile, 24) + zhong + " 5",
       {cutWord(zhong + repeat(smile, 24), kName), number("5")}},
      {"sex of 11 bytes",
       "xyz" + repeat(smile, 2) + " x" + nan + repeat(smile, 2),
       {word("xyz" + repeat(smile, 2), kSex), word("x" + nan + repeat(smile, 2), kSex)}},
      {"four-byte character across the sex's end",
       repeat(smile, 3) + " " + nan + repeat(smile, 3) + " " + repeat(nan, 5) + smile,
       {cutWord(repeat(smile, 2), kSex), cutWord(nan + repeat(smile, 2), kSex),
        cutWord(repeat(nan, 5), kSex)}},
      {"two-byte character across the sex's end",
       "xy" + nan + nan + smile + nan + "\r5",
       {cutWord("xy" + nan + nan + smile, kSex), number("5")}},
  };
  for (TypedCase c : cases) {
    c.encoding = TextEncoding::kGb18030;
    readAnswers(c);
  }
}

}  // namespace
