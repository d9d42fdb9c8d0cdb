// The program's screens as the end-to-end tests expect them on standard
// output, in UTF-8 with LF line ends (`shown` makes them what a mode
// shows). Each is written out here rather than taken from the program, so
// a wrong text in the program shows.
#pragma once

#include <string>

/// The banner and the menu: ten lines, printed before every selection.
inline std::string menu() {
  return "***********************\n"
         "*** 学生成绩管理系统 ***\n"
         "***作者：Orvy Tamsek****\n"
         "***添加学生信息————1****\n"
         "***删除学生信息————2****\n"
         "***修改学生信息————3****\n"
         "***查询学生信息————4****\n"
         "***输出学生信息————5****\n"
         "***退出管理系统————0****\n"
         "**请输入对应数字(0-5)***\n";
}

/// The question after each action.
inline std::string cont() { return "是否继续操作！！！！(yse:1/no:0)(1/0)\n"; }

/// The rule above and below the record table's header and under each row.
inline std::string rule() { return "________________________________________________________\n"; }

/// The record table's header, between its rules.
inline std::string head() { return rule() + "|学号\t|姓名\t|性别\t|语文\t|数学\t|英语\t|总分\t|\n" + rule(); }
