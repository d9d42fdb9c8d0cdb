// Every text the program shows, in UTF-8, each exactly as it is printed.
#pragma once

#include <string_view>

namespace text {

// Banner and menu.
inline constexpr std::string_view kBannerRule = "***********************";
inline constexpr std::string_view kBannerTitle = "*** 学生成绩管理系统 ***";
inline constexpr std::string_view kBannerAuthor = "***作者：Orvy Tamsek****";
inline constexpr std::string_view kMenuAdd = "***添加学生信息————1****";
inline constexpr std::string_view kMenuDelete = "***删除学生信息————2****";
inline constexpr std::string_view kMenuModify = "***修改学生信息————3****";
inline constexpr std::string_view kMenuSearch = "***查询学生信息————4****";
inline constexpr std::string_view kMenuList = "***输出学生信息————5****";
inline constexpr std::string_view kMenuQuit = "***退出管理系统————0****";
inline constexpr std::string_view kMenuChoose = "**请输入对应数字(0-5)***";
inline constexpr std::string_view kContinue = "是否继续操作！！！！(yse:1/no:0)(1/0)";
inline constexpr std::string_view kFarewell = "欢迎下次使用~";

// Record table.
inline constexpr std::string_view kTableRule = "________________________________________________________";
inline constexpr std::string_view kTableHeader = "|学号\t|姓名\t|性别\t|语文\t|数学\t|英语\t|总分\t|";

// Add screen.
inline constexpr std::string_view kAddTitle = "请输入新增学生相关信息";
inline constexpr std::string_view kAddId = "学号:";
inline constexpr std::string_view kAddName = "姓名：";
inline constexpr std::string_view kAddSex = "性别:";
inline constexpr std::string_view kAddChinese = "语文:";
inline constexpr std::string_view kAddMath = "数学:";
inline constexpr std::string_view kAddEnglish = "英语:";

// Search screen.
inline constexpr std::string_view kSearchById = "按学号查询----- 1";
inline constexpr std::string_view kSearchByName = "按姓名查询----- 2";
inline constexpr std::string_view kSearchMode = "请输入查询方式：";
inline constexpr std::string_view kSearchId = "请输入要查询的学号：";
inline constexpr std::string_view kSearchName = "请输入要查询的姓名：";

// Modify and delete screens.
inline constexpr std::string_view kFindId = "请输入要查找的学生学号";
inline constexpr std::string_view kModifyName = "修改姓名---- 1";
inline constexpr std::string_view kModifySex = "修改性别---- 2";
inline constexpr std::string_view kModifyChinese = "修改语文---- 3";
inline constexpr std::string_view kModifyMath = "修改数学---- 4";
inline constexpr std::string_view kModifyEnglish = "修改英语---- 5";
inline constexpr std::string_view kModifyWhich = "请输入要修改的信息: ";
inline constexpr std::string_view kModifyNewName = "请输入姓名：";
inline constexpr std::string_view kModifyNewSex = "请输入性别：";
inline constexpr std::string_view kModifyNewChinese = "请输入语文：";
inline constexpr std::string_view kModifyNewMath = "请输入数学：";
inline constexpr std::string_view kModifyNewEnglish = "请输入英语：";
inline constexpr std::string_view kModifyMore = "是否继续修改学生信息?（y-1 / n-0）";

// Shared.
inline constexpr std::string_view kNotFound = "查无此人！";

// Answers the program could not take.
inline constexpr std::string_view kWantWholeNumber = "输入无效：这里需要一个整数，请重新输入。";
inline constexpr std::string_view kWordCut = "输入过长，已截断为：";

}  // namespace text
