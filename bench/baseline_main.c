/* The baseline program: gradebook's menu loop written the plain C way over
   the baseline record list, with scanf for input and puts/printf for output.
   It knows adding (1), searching (4), listing (5) and quitting (0), which is
   what the end-to-end timings ask of it, and prints the same texts. */
#include <stdio.h>
#include <stdlib.h>

#include "baseline.h"

/** The data file, in the current directory. */
static const char* const kDataFile = "studentInfo.txt";

/** The list head; its record fields are not used. */
static struct BaseNode head;

/** Prints the banner and the menu. */
static void welcome(void) {
  puts("***********************");
  puts("*** 学生成绩管理系统 ***");
  puts("***作者：Orvy Tamsek****");
  puts("***添加学生信息————1****");
  puts("***删除学生信息————2****");
  puts("***修改学生信息————3****");
  puts("***查询学生信息————4****");
  puts("***输出学生信息————5****");
  puts("***退出管理系统————0****");
  puts("**请输入对应数字(0-5)***");
}

/** Asks for a new record, puts it at the front and saves the whole list. */
static void addRecord(void) {
  struct BaseNode record;
  puts("请输入新增学生相关信息");
  printf("学号:");
  if (scanf("%d", &record.id) != 1) exit(0);
  printf("姓名：");
  if (scanf("%99s", record.name) != 1) exit(0);
  printf("性别:");
  if (scanf("%11s", record.sex) != 1) exit(0);
  printf("语文:");
  if (scanf("%d", &record.chinese) != 1) exit(0);
  printf("数学:");
  if (scanf("%d", &record.math) != 1) exit(0);
  printf("英语:");
  if (scanf("%d", &record.english) != 1) exit(0);
  record.total = record.chinese + record.math + record.english;
  baseInsert(&head, &record);
  baseSave(&head, kDataFile);
}

/** Asks for a number or a name and shows the first record that has it. */
static void searchRecord(void) {
  int mode = 0;
  puts("按学号查询----- 1");
  puts("按姓名查询----- 2");
  printf("请输入查询方式：");
  if (scanf("%d", &mode) != 1) exit(0);
  struct BaseNode* predecessor = NULL;
  if (mode == 1) {
    int id = 0;
    printf("请输入要查询的学号：");
    if (scanf("%d", &id) != 1) exit(0);
    predecessor = baseSearchById(id, &head);
  } else if (mode == 2) {
    char name[100];
    printf("请输入要查询的姓名：");
    if (scanf("%99s", name) != 1) exit(0);
    predecessor = baseSearchByName(name, &head);
  } else {
    return;
  }
  if (predecessor == NULL) {
    puts("查无此人！");
    return;
  }
  struct BaseNode one = *predecessor->next;
  one.next = NULL;
  struct BaseNode table = {0};
  table.next = &one;
  baseList(&table, stdout);
}

/** Loads the data file, then runs the menu until told to stop. */
int main(void) {
  baseLoad(&head, kDataFile);
  for (;;) {
    int choice = 0;
    welcome();
    if (scanf("%d", &choice) != 1) return 0;
    switch (choice) {
      case 1:
        addRecord();
        break;
      case 4:
        searchRecord();
        break;
      case 5:
        baseList(&head, stdout);
        break;
      case 0:
        puts("欢迎下次使用~");
        exit(0);
      default:
        break;
    }
    int answer = 0;
    puts("是否继续操作！！！！(yse:1/no:0)(1/0)");
    if (scanf("%d", &answer) != 1 || answer == 0) return 0;
  }
}
