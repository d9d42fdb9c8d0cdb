/*
 * Both list functions start at the node after the head, so the head itself is neither printed nor
 * freed. The lines list is built by passing each node through the single-record formatter.
 */
#include "record_lines.h"

std::string recordLine(const Node& node) {
  return std::to_string(node.id) + " " + std::string(fieldText(node.name, kNameCapacity)) + " " +
         std::string(fieldText(node.sex, kSexCapacity)) + " " + std::to_string(node.chinese) + " " +
         std::to_string(node.math) + " " + std::to_string(node.english) + " " + std::to_string(node.total);
}

std::vector<std::string> recordLines(const Node& head) {
  std::vector<std::string> lines;
  for (const Node* node = head.next; node != nullptr; node = node->next) lines.push_back(recordLine(*node));
  return lines;
}

void freeRecords(Node& head) {
  while (head.next != nullptr) {
    // The link is read before the delete, since the node's memory is invalid afterwards.
    Node* gone = head.next;
    head.next = gone->next;
    delete gone;
  }
}
