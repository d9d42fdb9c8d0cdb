// Every text the program shows, kept once, in UTF-8, each exactly as it is
// printed. The console converts them to its own encoding at start-up and
// prints them by their number.
#pragma once

#include <array>
#include <string_view>

namespace text {

// Each text as X(name, UTF-8 bytes); the list gives the numbers and the table.
#define GRADEBOOK_TEXTS(X)                                                  \
  X(kBannerRule, "***********************")                                 \
  X(kBannerTitle, "*** 学生成绩管理系统 ***")                               \
  X(kBannerAuthor, "***作者：Orvy Tamsek****")                              \
  X(kMenuAdd, "***添加学生信息————1****")                                   \
  X(kMenuDelete, "***删除学生信息————2****")                                \
  X(kMenuModify, "***修改学生信息————3****")                                \
  X(kMenuSearch, "***查询学生信息————4****")                                \
  X(kMenuList, "***输出学生信息————5****")                                  \
  X(kMenuQuit, "***退出管理系统————0****")                                  \
  X(kMenuChoose, "**请输入对应数字(0-5)***")                                \
  X(kContinue, "是否继续操作！！！！(yse:1/no:0)(1/0)")                     \
  X(kFarewell, "欢迎下次使用~")                                             \
  X(kTableRule, "________________________________________________________") \
  X(kTableHeader, "|学号\t|姓名\t|性别\t|语文\t|数学\t|英语\t|总分\t|")     \
  X(kAddTitle, "请输入新增学生相关信息")                                    \
  X(kAddId, "学号:")                                                        \
  X(kAddName, "姓名：")                                                     \
  X(kAddSex, "性别:")                                                       \
  X(kAddChinese, "语文:")                                                   \
  X(kAddMath, "数学:")                                                      \
  X(kAddEnglish, "英语:")                                                   \
  X(kSearchById, "按学号查询----- 1")                                       \
  X(kSearchByName, "按姓名查询----- 2")                                     \
  X(kSearchMode, "请输入查询方式：")                                        \
  X(kSearchId, "请输入要查询的学号：")                                      \
  X(kSearchName, "请输入要查询的姓名：")                                    \
  X(kFindId, "请输入要查找的学生学号")                                      \
  X(kModifyName, "修改姓名---- 1")                                          \
  X(kModifySex, "修改性别---- 2")                                           \
  X(kModifyChinese, "修改语文---- 3")                                       \
  X(kModifyMath, "修改数学---- 4")                                          \
  X(kModifyEnglish, "修改英语---- 5")                                       \
  X(kModifyWhich, "请输入要修改的信息: ")                                   \
  X(kModifyNewName, "请输入姓名：")                                         \
  X(kModifyNewSex, "请输入性别：")                                          \
  X(kModifyNewChinese, "请输入语文：")                                      \
  X(kModifyNewMath, "请输入数学：")                                         \
  X(kModifyNewEnglish, "请输入英语：")                                      \
  X(kModifyMore, "是否继续修改学生信息?（y-1 / n-0）")                      \
  X(kNotFound, "查无此人！")                                                \
  X(kWantWholeNumber, "输入无效：这里需要一个整数，请重新输入。")           \
  X(kWordCut, "输入过长，已截断为：")

/// The number of one of the program's texts.
enum Id : unsigned char {
#define GRADEBOOK_TEXT_ID(name, utf8) name,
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

}  // namespace text
