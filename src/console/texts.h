// Every text the program shows, kept once, in UTF-8, each exactly as it is
// printed: the screens' texts, and the words of the messages on standard
// error. The console converts them to its own encoding at start-up and
// prints them by their number.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace text {

// Each text as X(name, UTF-8 bytes); the list gives the numbers and the table.
//
// The texts are shown exactly as the program's users, and the transcripts
// and files they keep, know them: byte for byte, the "yse" of the continue
// question, the mix of full-width and ASCII colons, the spaces and the runs
// of dashes included. Do not "correct" any of them.
//
// A message may hold fields in braces, "{file}", which the console fills in
// (`fillText`, below): the program's own words, converted like every
// text, or stored bytes, shown as they are.
#define GRADEBOOK_TEXTS(X)                                                                                         \
  X(kBannerRule, "***********************")                                                                        \
  X(kBannerTitle, "*** 学生成绩管理系统 ***")                                                                      \
  X(kBannerAuthor, "***作者：Orvy Tamsek****")                                                                     \
  X(kMenuAdd, "***添加学生信息————1****")                                                                          \
  X(kMenuDelete, "***删除学生信息————2****")                                                                       \
  X(kMenuModify, "***修改学生信息————3****")                                                                       \
  X(kMenuSearch, "***查询学生信息————4****")                                                                       \
  X(kMenuList, "***输出学生信息————5****")                                                                         \
  X(kMenuQuit, "***退出管理系统————0****")                                                                         \
  X(kMenuChoose, "**请输入对应数字(0-5)***")                                                                       \
  X(kContinue, "是否继续操作！！！！(yse:1/no:0)(1/0)")                                                            \
  X(kFarewell, "欢迎下次使用~")                                                                                    \
  X(kTableRule, "________________________________________________________")                                        \
  X(kTableHeader, "|学号\t|姓名\t|性别\t|语文\t|数学\t|英语\t|总分\t|")                                            \
  X(kAddTitle, "请输入新增学生相关信息")                                                                           \
  X(kAddId, "学号:")                                                                                               \
  X(kAddName, "姓名：")                                                                                            \
  X(kAddSex, "性别:")                                                                                              \
  X(kAddChinese, "语文:")                                                                                          \
  X(kAddMath, "数学:")                                                                                             \
  X(kAddEnglish, "英语:")                                                                                          \
  X(kSearchById, "按学号查询----- 1")                                                                              \
  X(kSearchByName, "按姓名查询----- 2")                                                                            \
  X(kSearchMode, "请输入查询方式：")                                                                               \
  X(kSearchId, "请输入要查询的学号：")                                                                             \
  X(kSearchName, "请输入要查询的姓名：")                                                                           \
  X(kFindId, "请输入要查找的学生学号")                                                                             \
  X(kModifyName, "修改姓名---- 1")                                                                                 \
  X(kModifySex, "修改性别---- 2")                                                                                  \
  X(kModifyChinese, "修改语文---- 3")                                                                              \
  X(kModifyMath, "修改数学---- 4")                                                                                 \
  X(kModifyEnglish, "修改英语---- 5")                                                                              \
  X(kModifyWhich, "请输入要修改的信息: ")                                                                          \
  X(kModifyNewName, "请输入姓名：")                                                                                \
  X(kModifyNewSex, "请输入性别：")                                                                                 \
  X(kModifyNewChinese, "请输入语文：")                                                                             \
  X(kModifyNewMath, "请输入数学：")                                                                                \
  X(kModifyNewEnglish, "请输入英语：")                                                                             \
  X(kModifyMore, "是否继续修改学生信息?（y-1 / n-0）")                                                             \
  X(kNotFound, "查无此人！")                                                                                       \
  X(kWantWholeNumber, "输入无效：这里需要一个整数，请重新输入。")                                                  \
  X(kWordCut, "输入过长，已截断为：")                                                                              \
  X(kWordNotText, "输入无效：无法识别这些文字，请重新输入。")                                                      \
  X(kAddNotAdded, "输入已中断，这条记录没有添加。")                                                                \
  /* Messages on standard error: what the record layer reports. */                                                 \
  X(kInsertOutOfMemory, "内存不足，未能添加这条记录。")                                                            \
  X(kAtLine, "{file} 第 {line} 行")                                                                                \
  X(kAtLines, "{file} 第 {first} 至 {last} 行")                                                                    \
  X(kWordCutInFile, "{where}：{field}过长，已截断为“{word}”。")                                                    \
  X(kFieldName, "姓名")                                                                                            \
  X(kFieldSex, "性别")                                                                                             \
  X(kRecordSkipped, "{where}的记录无法完整读取，已跳过。")                                                         \
  X(kStrayText, "{where}：记录后面多出的内容已舍弃，记录本身已读入。")                                             \
  X(kNulBytes,                                                                                                     \
    "{where}有 {count} 个空字节（NUL），已跳过。"                                                      \
    "这可能是断电或保存中断留下的。")                                                                              \
  X(kNulBytesAtEnd,                                                                                                \
    "{where}（文件末尾）有 {count} 个空字节（NUL），已跳过。"                                    \
    "这多半是保存中断或断电留下的，"                                                                \
    "文件中可能混有新旧两个版本的记录，请核对。")                                                                  \
  X(kMixedEncodings,                                                                                               \
    "{file} 中混用了 UTF-8 和 GBK/GB18030 两种编码："                                                    \
    "大多数姓名和性别用的是 {encoding}，其余 {count} 个已在读入时转换为 {encoding}。"      \
    "以后整个文件都用 {encoding} 保存，原来的文件保留为备份 {backup}。")                                           \
  X(kEncodingUtf8, "UTF-8")                                                                                        \
  X(kEncodingGbk, "GBK")                                                                                           \
  X(kEncodingGb18030, "GB18030")                                                                                   \
  X(kCannotRead, "无法读取 {file}：{why}。为了不覆盖其中的记录，本次运行不会改写它。")                             \
  X(kReadIncomplete, "未能读完 {file}：{why}。为了不覆盖文件中还没读到的记录，本次运行不会改写它。")               \
  X(kBackedUp, "已把原来的 {file} 备份为 {backup}。")                                                              \
  X(kBackupHoldsIt, "原来的 {file} 之前已备份为 {backup}，内容相同，这次不再重复备份。")                           \
  X(kKeptEarlierBackup, "之前的备份 {backup} 已另存为 {copy}。")                                                   \
  X(kKeepBackupFailed,                                                                                             \
    "无法另存之前的备份 {backup}（{step}）：{why}。"                                                  \
    "为了不覆盖旧的备份，也不丢失被跳过的内容，本次运行不会改写 {file}。")                                         \
  X(kBackupFailed,                                                                                                 \
    "无法把 {file} 备份为 {backup}（{step}）：{why}。为了不丢失被跳过的内容，本次运行不会改写 {file}。")           \
  X(kSaveRefused,                                                                                                  \
    "未保存 {file}：启动时没能完整读取或备份这个文件，为了不覆盖其中的记录，本次运行不会改写它。")                 \
  X(kSaveFailed, "无法保存 {file}（{step}）：{why}。修改还在程序中，下次保存成功时会一起写入。")                   \
  /* Messages on standard error at the end of a run. */                                                            \
  X(kOutputFailed, "gradebook: 无法写入标准输出，程序就此结束。")                                                  \
  X(kUnsavedChanges, "本次运行有 {count} 处修改没有保存到 {file}，程序结束后这些修改就丢失了。")                   \
  X(kDataFileInUse, "{file} 正被另一个正在运行的 gradebook 使用。请先关闭那一个，再启动本程序。")                  \
  X(kNoLock, "无法锁定 {file}（{why}），本次运行不能阻止另一个 gradebook 同时改写它。")                            \
  X(kDanglingLink,                                                                                                 \
    "{file} 是指向 {target} 的链接，但那个文件不存在（例如所在的盘没有接上）。"        \
    "本次运行不会改写它，链接保持原样。")                                                                          \
  X(kNotRegularFile, "{file} 是{kind}，不是存放记录的普通文件。本次运行不会读取或改写它。")                        \
  X(kLinkNotRegular,                                                                                               \
    "{file} 是指向 {target} 的链接，但那是{kind}，不是存放记录的普通文件。"                 \
    "本次运行不会读取或改写它。")                                                                                  \
  X(kKindFolder, "文件夹")                                                                                         \
  X(kKindFifo, "命名管道（FIFO）")                                                                                 \
  X(kKindDevice, "设备")                                                                                           \
  X(kKindSocket, "套接字")                                                                                         \
  X(kKindOther, "特殊文件")                                                                                        \
  X(kNotAtomic,                                                                                                    \
    "{file} {why}，所以保存时直接改写这个文件："                                                    \
    "如果保存中途出错或断电，文件里可能新旧记录混在一起，"                               \
    "下次启动时程序会指出来。")                                                                                    \
  X(kInPlaceLinks, "有多个硬链接")                                                                                 \
  X(kInPlaceOwner, "属于其他用户或用户组，新建的文件不能保留原来的所有者")                                         \
  X(kInPlaceFolder, "所在的文件夹不允许新建文件")                                                                  \
  X(kInPlaceAcl, "带有访问控制列表（ACL），新建的文件不能保留它")                                                  \
  X(kInPlaceMounted, "是单独挂载到这里的（例如与容器共享的文件），系统不允许用新文件替换它")                       \
  X(kSaveFailedInPlace,                                                                                            \
    "无法保存 {file}（{step}）：{why}。这个文件可能只写了一部分；"                            \
    "修改还在程序中，下次保存成功时会完整写入。")                                                                  \
  X(kKeptOtherVersion, "{file} 在本程序运行期间被其他程序改动过，那个版本已另存为 {copy}。")                       \
  X(kKeepOtherFailed,                                                                                              \
    "{file} 在本程序运行期间被其他程序改动过，但无法另存那个版本（{step}）：{why}。" \
    "为了不覆盖它，这次没有保存；修改还在程序中。")                                                                \
  X(kKeptLeftover,                                                                                                 \
    "{file} 不存在，但有一次中断的保存留下了文件，已保留为 {copy}："                       \
    "其中可能有最近的记录，但不一定完整。本次运行从空的名单开始；"                   \
    "要用那些记录，请退出程序，查看这个文件，确认无误后把它改名为 {file}。")                                       \
  X(kKeepDeletedFailed,                                                                                            \
    "无法把要删除的记录写入 {deleted}（{step}）：{why}。"                                           \
    "为了不丢失这条记录，这次没有删除它，它还在名单中；解决这个问题后可以再删除一次。")                            \
  /* The steps of a save or a backup that can fail. */                                                             \
  X(kStepReadOriginal, "读取原文件")                                                                               \
  X(kStepCreateTemp, "创建临时文件")                                                                               \
  X(kStepWrite, "写入")                                                                                            \
  X(kStepSync, "写入磁盘")                                                                                         \
  X(kStepCloseTemp, "关闭临时文件")                                                                                \
  X(kStepReplace, "替换原文件")                                                                                    \
  X(kStepWriteAccess, "原文件不可写入")                                                                            \
  X(kStepOpenOriginal, "打开原文件")                                                                               \
  X(kStepReserve, "预留磁盘空间")                                                                                  \
  X(kStepTruncate, "截断原文件")                                                                                   \
  X(kStepCloseOriginal, "关闭原文件")                                                                              \
  X(kStepCreateCopy, "创建副本")                                                                                   \
  X(kStepCloseCopy, "关闭副本")                                                                                    \
  X(kStepOpenForAppend, "打开文件")                                                                                \
  X(kStepCloseAppended, "关闭文件")                                                                                \
  /* Why a file operation failed, by its error code. */                                                            \
  X(kErrorNoSpace, "磁盘空间不足")                                                                                 \
  X(kErrorNoFileLeft, "磁盘上无法再新建文件（文件数已达上限）")                                                    \
  X(kErrorQuota, "超出磁盘配额")                                                                                   \
  X(kErrorPermission, "没有权限")                                                                                  \
  X(kErrorReadOnly, "文件系统只读")                                                                                \
  X(kErrorIo, "读写设备出错")                                                                                      \
  X(kErrorTooBig, "文件超出大小限制")                                                                              \
  X(kErrorIsDirectory, "同名的文件夹已存在")                                                                       \
  X(kErrorNotRegularFile, "不是普通文件")                                                                          \
  X(kErrorLockNotRegular, "锁文件不是普通文件")                                                                    \
  X(kErrorAclNotKept, "无法保留文件的访问控制列表（ACL）")                                                         \
  X(kErrorNoEntry, "文件或文件夹不存在")                                                                           \
  X(kErrorNotDirectory, "路径中有一项不是文件夹")                                                                  \
  X(kErrorTooManyFiles, "打开的文件过多")                                                                          \
  X(kErrorNoMemory, "内存不足")                                                                                    \
  X(kErrorBusy, "文件正被占用")                                                                                    \
  X(kErrorOpenElsewhere, "文件正被其他程序打开，请在那个程序中关闭它")                                             \
  X(kErrorOther, "系统错误（错误码 {code}）")                                                                      \
  /* The command line: its usage, the version, and an argument refused. */                                         \
  X(kUsage,                                                                                                        \
    "用法：gradebook [文件夹/studentInfo.txt]\n"                                                             \
    "      gradebook --list [--sort=字段] | --report\n"                                                          \
    "      gradebook --export 文件.csv | --import 文件 [--replace]\n"                                          \
    "Usage: gradebook [FOLDER/studentInfo.txt]\n"                                                                  \
    "       gradebook --list [--sort=FIELD] | --report\n"                                                          \
    "       gradebook --export FILE.csv | --import FILE [--replace]\n"                                             \
    "\n"                                                                                                           \
    "gradebook 用数字菜单管理学生成绩：添加、删除、修改、查询和输出学生信息。\n"    \
    "记录保存在当前文件夹的 studentInfo.txt 里，每次修改后马上写入。\n"                     \
    "命令后面写上某个文件夹里的 studentInfo.txt（或把它拖到程序上）时，"                  \
    "程序就管理那个文件夹里的记录。\n"                                                              \
    "gradebook keeps students' grades through numbered menus, in studentInfo.txt\n"                                \
    "in the current folder, saved after every change; given a studentInfo.txt\n"                                   \
    "(or one dropped on the program), it works in that file's folder.\n"                                           \
    "\n"                                                                                                           \
    "  -h, --help  显示本说明 / show this help\n"                                                             \
    "  --version   显示版本 / show the version\n"                                                              \
    "  --list      只输出成绩表，不显示菜单 / print the records' table alone\n"                        \
    "  --sort=FIELD  与 --list 同用，按 id、name、sex、chinese、math、english\n"                         \
    "              或 total 排序，分数和总分从高到低 / with --list: in that\n"                        \
    "              order, scores and the total highest first\n"                                                    \
    "  --report    全班统计：人数、平均分、最高和最低分、及格人数、分数分布、\n"      \
    "              总分排名 / the class's figures, bands and ranking by total\n"                               \
    "  --list 和 --report 读取最后保存的记录，不改动任何文件，另一个 gradebook\n"            \
    "  正在运行时也能用 / both read the records as last saved, change no file,\n"                          \
    "  and work while another gradebook runs\n"                                                                    \
    "  --export 文件.csv\n"                                                                                      \
    "              把全部记录导出为 CSV 表格，Excel、WPS 双击即可打开；\n"                      \
    "              文件写成 - 时输出到标准输出 / every record as CSV for a\n"                          \
    "              spreadsheet, - for standard output\n"                                                           \
    "  --import 文件 [--replace]\n"                                                                              \
    "              导入 CSV 表格或 studentInfo.txt 格式文件中的记录；学号已在\n"                 \
    "              名单中的记录，只在加上 --replace 时被替换 / add the records\n"                   \
    "              of a CSV file or of a file like studentInfo.txt; --replace\n"                                   \
    "              overwrites those whose number is taken")                                                        \
  X(kUsageSystemHelp, "  {option}          同 --help / the same as --help")                                        \
  X(kUsageEndCtrlD, "结束输入 / to end the input: Ctrl+D")                                                         \
  X(kUsageEndCtrlZ, "结束输入 / to end the input: Ctrl+Z 后按回车 / Ctrl+Z, then Enter")                           \
  X(kUsageGuide, "使用说明 / guide: {path}")                                                                       \
  X(kUsagePlainGuide, "纯文本的使用说明 / the guide as plain text: {path}")                                        \
  X(kUsageNoGuide, "使用说明 / guide: 没有找到 使用说明.html / 使用说明.html was not found")                       \
  X(kVersion, "gradebook {version}")                                                                               \
  X(kUnknownArgument, "gradebook: 无法识别的参数“{argument}” / unknown argument '{argument}'")                     \
  X(kTryHelp, "请用 gradebook --help 查看用法 / Try 'gradebook --help'")                                           \
  /* The modes that read the data file as last saved: --list and --report. */                                      \
  X(kMixedEncodingsRead,                                                                                           \
    "{file} 中混用了 UTF-8 和 GBK/GB18030 两种编码："                                                    \
    "大多数姓名和性别用的是 {encoding}，其余 {count} 个已在读入时转换为 {encoding}；"      \
    "文件本身没有改动。")                                                                                          \
  X(kReportTitle, "成绩统计：{file}，共 {count} 名学生")                                                           \
  X(kReportNoRecords, "成绩统计：{file} 中还没有学生记录。")                                                       \
  X(kSubjectChinese, "语文")                                                                                       \
  X(kSubjectMath, "数学")                                                                                          \
  X(kSubjectEnglish, "英语")                                                                                       \
  X(kSubjectTotal, "总分")                                                                                         \
  X(kReportAverage, "  平均分：{average}")                                                                         \
  X(kReportHighest, "  最高分：{score}，{students}")                                                               \
  X(kReportLowest, "  最低分：{score}，{students}")                                                                \
  X(kReportStudent, "{name}（{id}）")                                                                              \
  X(kReportSeparator, "、")                                                                                        \
  X(kReportMoreStudents, "{students}等 {count} 人")                                                                \
  X(kReportPassed, "  及格（{line} 分及以上）：{count} 人")                                                        \
  X(kReportTotalPassed, "  及格（{line} 分及以上，即三科平均 60 分）：{count} 人")                                 \
  X(kReportBands, "分数分布（每个 {block} 代表 1 人）")                                                            \
  X(kReportBandsScaled, "分数分布（每个 {block} 代表 {unit} 人，不足 {unit} 人的也画一个）")                       \
  X(kReportOutOfRange, "0-100 以外")                                                                               \
  X(kReportRanking, "总分排名")                                                                                    \
  X(kReportRank, "名次")                                                                                           \
  X(kColumnId, "学号")                                                                                             \
  X(kMissingFileName, "gradebook: 参数“{argument}”后面缺少文件名 / '{argument}' needs a file name")                \
  /* The export and the import of a roster (a CSV file). */                                                        \
  X(kExported, "已把 {count} 条记录导出到 {file}。")                                                               \
  X(kExportFailed, "无法导出到 {file}（{step}）：{why}。")                                                         \
  X(kExportIsDataFile, "不能导出到 {file}：这是存放记录的数据文件的名字。请换一个文件名，例如 成绩表.csv。")       \
  X(kExportUnreadable, "没有导出：{file} 无法完整读取。")                                                          \
  X(kImportCannotRead, "无法读取 {file}：{why}。")                                                                 \
  X(kImportUnreadable, "没有导入任何记录：{file} 无法完整读取，为了不丢失其中的记录，没有改动它。")                \
  X(kRosterAtLine, "{where}：{why}。")                                                                             \
  X(kRosterMissingColumn, "表头中没有“{column}”一列")                                                              \
  X(kRosterRepeatedColumn, "表头中“{column}”一列出现了不止一次")                                                   \
  X(kRosterColumnCount,                                                                                            \
    "有 {count} 列；没有表头时，每行应依次是"                                                       \
    "学号、姓名、性别、语文、数学、英语、总分七列（总分可以不写）")                                                \
  X(kRosterBadQuote, "引号没有配对")                                                                               \
  X(kRosterMissing, "缺少{column}")                                                                                \
  X(kRosterNotANumber, "{column}“{cell}”不是整数")                                                                 \
  X(kRosterOutOfRange, "{column}“{cell}”超出了可以保存的范围")                                                     \
  X(kRosterHasSpace, "{column}“{cell}”中间有空格，只能是一个词")                                                   \
  X(kRosterTooLong, "{column}“{cell}”过长，最多 {limit} 个字节")                                                   \
  X(kRosterNotText, "{column}“{cell}”含有无法识别或无法保存的字符")                                                \
  X(kRosterTotalDisagrees, "总分 {total} 与三科成绩之和 {sum} 不符")                                               \
  X(kRosterRepeatedId, "学号 {id} 在第 {first} 行已经出现过")                                                      \
  X(kRosterClash, "学号 {id} 已在名单中（{name}）")                                                                \
  X(kImportBadRows, "{file} 中有 {count} 处问题，没有导入任何记录。")                                              \
  X(kImportClashes,                                                                                                \
    "{file} 中有 {count} 个学号已在名单中，没有导入任何记录。"                                 \
    "要用文件中的记录替换名单中的这些记录，请加上 --replace。")                                                    \
  X(kImportEmpty, "{file} 中没有记录，没有导入任何记录。")                                                         \
  X(kImportOutOfMemory, "内存不足，没有导入任何记录。")                                                            \
  X(kImported, "已从 {file} 导入 {count} 条记录：新增 {added} 条，替换 {replaced} 条。")

/// The number of one of the program's texts.
enum Id : unsigned char {
// Keeps only the name of each entry; the text itself goes unused here. The comma after every name
// lets `kCount` follow the last one. A long text written as several adjacent string literals is
// still one argument, because no comma stands between the pieces, and commas inside a literal do
// not split it. The same name used for two entries would not compile.
#define GRADEBOOK_TEXT_ID(name, utf8) name,
  // Numbers the entries from 0 in list order: `kBannerRule` is 0, `kBannerTitle` 1, and `kCount`,
  // after the last, is the number of texts. The table below expands the same list, so
  // `kUtf8[kBannerTitle]` is the title whatever is added or moved, though an entry put in the
  // middle shifts the numbers after it; code should use the names. The enumerators are stored in
  // an unsigned char, so `kCount` can be at most 255, and a longer list fails to compile unless
  // the underlying type is widened.
  GRADEBOOK_TEXTS(GRADEBOOK_TEXT_ID)
#undef GRADEBOOK_TEXT_ID
      kCount
};

/// Every text in UTF-8, by its number.
inline constexpr std::array<std::string_view, kCount> kUtf8 = {
#define GRADEBOOK_TEXT_UTF8(name, utf8) utf8,
    GRADEBOOK_TEXTS(GRADEBOOK_TEXT_UTF8)
#undef GRADEBOOK_TEXT_UTF8
};

#undef GRADEBOOK_TEXTS

/// Every text by its number, as the console shows it.
using Table = std::array<std::string, kCount>;

}  // namespace text

/// The values of a text's fields, by name (without the braces).
using TextFields = std::initializer_list<std::pair<std::string_view, std::string_view>>;

/// Returns `pattern` with each "{name}" of `fields` replaced by its value.
/// Only a whole "{name}" of a field counts: in GBK a brace byte can also be
/// the second byte of a Chinese character.
std::string fillText(std::string_view pattern, TextFields fields);
