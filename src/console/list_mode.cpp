/*
 * Loads the records, then sorts and prints the shared `List`; a failed load ends before any table
 * is printed.
 */
#include "console/list_mode.h"

#include "console/console.h"
#include "console/saved_records.h"
#include "console/screens.h"
#include "records/record_list.h"

int listSavedRecords(RecordOrder order, Disk& disk) {
  if (!loadSavedRecords(disk)) {
    holdWindowUntilEnter();
    return 1;
  }
  sortRecords(&List, order);
  printStuTable(&List);
  return endRun();
}
