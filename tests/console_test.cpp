// Unit tests of the console's words for what the record layer reports, and
// of a session's hold on the record layer's program state.
#include "console/console.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "console/event_text.h"
#include "console/texts.h"
#include "fake_terminal.h"
#include "records/record_event.h"
#include "records/record_state.h"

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
       "studentInfo.txt 第 3 行：记录之后多余的内容已舍弃，该记录已保留。"},
      {{.kind = EventKind::kCannotRead, .error = EACCES},
       "无法读取 studentInfo.txt：没有权限。为免覆盖其中的记录，本次运行不会改写该文件。"},
      {{.kind = EventKind::kReadIncomplete, .error = EISDIR},
       "未能读完 studentInfo.txt：同名的目录已存在。为免覆盖其中其余的记录，本次运行不会改写该文件。"},
      {{.kind = EventKind::kReadIncomplete, .error = ENOMEM},
       "未能读完 studentInfo.txt：内存不足。为免覆盖其中其余的记录，本次运行不会改写该文件。"},
      {{.kind = EventKind::kBackedUp}, "已把原来的 studentInfo.txt 备份为 studentInfo.txt.bak。"},
      {{.kind = EventKind::kBackupFailed, .step = FileStep::kCreateTemp, .error = EACCES},
       "无法把 studentInfo.txt 备份为 studentInfo.txt.bak（创建临时文件）：没有权限。"
       "为免丢失被跳过的内容，本次运行不会改写 studentInfo.txt。"},
      {{.kind = EventKind::kBackupFailed, .step = FileStep::kReadOriginal, .error = EIO},
       "无法把 studentInfo.txt 备份为 studentInfo.txt.bak（读取原文件）：读写设备出错。"
       "为免丢失被跳过的内容，本次运行不会改写 studentInfo.txt。"},
      {{.kind = EventKind::kSaveRefused},
       "未保存 studentInfo.txt：启动时未能完整读取或备份该文件，为免覆盖其中的记录而不改写它。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kWrite, .error = EFBIG},
       "无法保存 studentInfo.txt（写入）：文件超出大小限制。修改仍在内存中，下次保存成功时会一并写入。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kSync, .error = ENOSPC},
       "无法保存 studentInfo.txt（写入磁盘）：磁盘空间不足。修改仍在内存中，下次保存成功时会一并写入。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kCloseTemp, .error = EDQUOT},
       "无法保存 studentInfo.txt（关闭临时文件）：超出磁盘配额。修改仍在内存中，下次保存成功时会一并写入。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kReplace, .error = EROFS},
       "无法保存 studentInfo.txt（替换原文件）：文件系统只读。修改仍在内存中，下次保存成功时会一并写入。"},
      {{.kind = EventKind::kSaveFailed, .step = FileStep::kCreateTemp, .error = 9999},
       "无法保存 studentInfo.txt（创建临时文件）：系统错误（错误码 "
       "9999）。修改仍在内存中，下次保存成功时会一并写入。"},
  };
  const text::Table texts = utf8Table();
  for (const auto& c : cases) EXPECT_EQ(eventText(c.event, texts), c.text);
}

// The reasons for every other code the program names.
TEST(EventTextTest, EachKnownErrorHasItsOwnWords) {
  const struct {
    int error;
    const char* why;
  } cases[] = {
      {EPERM, "没有权限"},          {EIO, "读写设备出错"},
      {ENOENT, "文件或目录不存在"}, {ENOTDIR, "路径中有一项不是目录"},
      {EMFILE, "打开的文件过多"},   {ENFILE, "打开的文件过多"},
      {EBUSY, "文件正被占用"},
  };
  const text::Table texts = utf8Table();
  for (const auto& c : cases) {
    EXPECT_EQ(
        eventText({.kind = EventKind::kCannotRead, .error = c.error}, texts),
        std::string("无法读取 studentInfo.txt：") + c.why + "。为免覆盖其中的记录，本次运行不会改写该文件。");
  }
}

// A session routes the program state's events to standard error, after the
// output printed before them, in the console's encoding; stored bytes are
// shown as they are. When it ends, the record layer's state is as before.
TEST(ConsoleSessionTest, EventsReachStandardErrorInTheConsolesEncoding) {
  const std::string gbkTruncated = "\xBD\xD8\xB6\xCF";  // 截断 in GBK
  const std::string stored = "\xC4\xD0\xC4\xD0";        // 男男 in GBK, as stored
  for (const bool convertible : {true, false}) {
    SCOPED_TRACE(convertible ? "GBK console" : "GBK console without a converter");
    FakeTerminal terminal(false, TextEncoding::kGbk);
    terminal.refuseConversion(!convertible);
    RecordState& program = programRecordState();
    program.keepDataFile = true;  // as an earlier run might leave it
    {
      const ConsoleSession session(terminal);
      EXPECT_EQ(program.encoding, TextEncoding::kGbk);
      EXPECT_FALSE(program.keepDataFile) << "a session starts afresh";
      printPrompt(text::kNotFound);
      program.events({.kind = EventKind::kWordCut,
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
    EXPECT_TRUE(program.keepDataFile) << "the state before the session is back";
    EXPECT_EQ(program.events.receive, nullptr);
    program = RecordState{};
  }
}

}  // namespace
