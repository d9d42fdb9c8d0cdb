/* The plain C record list: fscanf to load, fprintf to save, printf-style
   output for the table, strcmp for searching by name. */
#include "baseline.h"

#include <stdlib.h>
#include <string.h>

#define BASE_RULE "________________________________________________________\n"

/* Appends through a tail pointer, so each record costs constant time and the file's order is kept.
   Reading stops at the first record that does not yield all seven fields, or when malloc fails;
   the records before it stay in the list and the result is still 1. */
int baseLoad(struct BaseNode* head, const char* path) {
  FILE* file = fopen(path, "r");
  if (file == NULL) return 0;
  struct BaseNode scratch;
  struct BaseNode* tail = head;
  while (fscanf(file, "%d %s %s %d %d %d %d\n", &scratch.id, scratch.name, scratch.sex, &scratch.chinese,
                &scratch.math, &scratch.english, &scratch.total) == 7) {
    struct BaseNode* node = malloc(sizeof *node);
    if (node == NULL) break;
    *node = scratch;
    /* The scratch record's link is never set, so the copied one must be replaced before the node
       joins the list. */
    node->next = NULL;
    tail->next = node;
    tail = node;
  }
  fclose(file);
  return 1;
}

int baseSave(const struct BaseNode* head, const char* path) {
  FILE* file = fopen(path, "w");
  if (file == NULL) return 0;
  for (const struct BaseNode* node = head->next; node != NULL; node = node->next) {
    fprintf(file, "%d %s %s %d %d %d %d\n", node->id, node->name, node->sex, node->chinese, node->math,
            node->english, node->total);
  }
  fclose(file);
  return 1;
}

void baseList(const struct BaseNode* head, FILE* out) {
  fputs(BASE_RULE "|学号\t|姓名\t|性别\t|语文\t|数学\t|英语\t|总分\t|\n" BASE_RULE, out);
  for (const struct BaseNode* node = head->next; node != NULL; node = node->next) {
    fprintf(out, "%d|%s\t|%s\t|%d\t|%d\t|%d\t|%d\t|\n", node->id, node->name, node->sex, node->chinese,
            node->math, node->english, node->total);
    fputs(BASE_RULE, out);
  }
}

/* Looks one node ahead, so the head can serve as predecessor: with ids 7 and 9 after it, searching
   7 returns the head and 9 returns the node of 7. */
struct BaseNode* baseSearchById(int id, struct BaseNode* head) {
  for (struct BaseNode* current = head; current->next != NULL; current = current->next) {
    if (current->next->id == id) return current;
  }
  return NULL;
}

struct BaseNode* baseSearchByName(const char* name, struct BaseNode* head) {
  for (struct BaseNode* current = head; current->next != NULL; current = current->next) {
    if (strcmp(current->next->name, name) == 0) return current;
  }
  return NULL;
}

void baseInsert(struct BaseNode* head, const struct BaseNode* record) {
  struct BaseNode* node = malloc(sizeof *node);
  if (node == NULL) return;
  *node = *record;
  /* Replaces the link copied from the record; it must come before head->next changes, or the old
     list would be lost. */
  node->next = head->next;
  head->next = node;
}

void baseFree(struct BaseNode* head) {
  struct BaseNode* node = head->next;
  while (node != NULL) {
    /* The link has to be read before free ends the node's life. */
    struct BaseNode* next = node->next;
    free(node);
    node = next;
  }
  head->next = NULL;
}
