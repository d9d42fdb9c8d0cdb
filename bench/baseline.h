/* The yardstick for gradebook's speed: the same record list kept the plain C
   way, with fscanf, fprintf and printf, one malloc'ed node per record. Used
   by the benchmarks and by the baseline program; nothing here is part of
   gradebook itself. */
#ifndef GRADEBOOK_BENCH_BASELINE_H
#define GRADEBOOK_BENCH_BASELINE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/** One record and its link, laid out as gradebook's own record. */
struct BaseNode {
  int id;
  char name[100];
  char sex[12];
  int chinese;
  int math;
  int english;
  int total;
  struct BaseNode* next;
};

/** Appends the records of the file `path` to the empty list after `head`.
    Returns 1 when the file was opened, 0 when not. */
int baseLoad(struct BaseNode* head, const char* path);

/** Writes the records after `head` to the file `path`, one line each.
    Returns 1 when the file was opened, 0 when not. */
int baseSave(const struct BaseNode* head, const char* path);

/** Prints the table of the records after `head` to `out`. */
void baseList(const struct BaseNode* head, FILE* out);

/** Returns the node before the first record numbered `id`, or null. */
struct BaseNode* baseSearchById(int id, struct BaseNode* head);

/** Returns the node before the first record named `name`, or null. */
struct BaseNode* baseSearchByName(const char* name, struct BaseNode* head);

/** Copies `record` into a new node at the front of the list after `head`. */
void baseInsert(struct BaseNode* head, const struct BaseNode* record);

/** Frees every record after `head` and empties the list. */
void baseFree(struct BaseNode* head);

#ifdef __cplusplus
}
#endif

#endif
