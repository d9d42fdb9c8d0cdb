// Writes a Markdown text as plain text for a reader without a Markdown
// viewer (Notepad on Windows, a pager): the marks of emphasis and code are
// dropped (code with Chinese in it is put in quotation marks “” instead),
// headings keep their words and are underlined to their display width (a
// Chinese character is two columns), lists keep their bullets and numbers,
// code blocks are indented by four spaces, a link keeps its words and names
// its target in brackets, "words（target）".
//   markdown_text INPUT OUTPUT
// libcmark parses the Markdown, so the text is cut into blocks and inlines
// exactly as a CommonMark viewer cuts it. The output has LF line ends;
// cmake/windows_text.cmake makes it a Windows text. Built in the tree for the
// machine that builds (tools/markdown_text/CMakeLists.txt).
#include <cmark.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_width.h"

namespace {

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

std::string literalOf(cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  return literal == nullptr ? std::string() : std::string(literal);
}

// One open container of the block being written: a block quote, a list or
// a list item.
struct Container {
  enum class Kind { kQuote, kList, kItem } kind;
  // A list: which one (counted from 1 in the order they open), whether it
  // is tight, and the next item's number and the delimiter after it.
  int id = 0;
  bool tight = false;
  bool ordered = false;
  int next = 1;
  char delimiter = '.';
  // An item: the mark of its first line, the spaces of its others, and
  // whether its first line is still to be written.
  std::string first{}, rest{};
  bool pending = false;
};

// The plain text of a document, written block by block in one walk over
// libcmark's enter and exit events: a block is written when it ends, its
// words gathered in `inlines_` until then.
class PlainText {
 public:
  /// The whole text of `document`; call once per PlainText.
  std::string render(cmark_node* document);

 private:
  void enter(cmark_node* node);
  void leave(cmark_node* node);
  void writeBlock(std::string_view block);

  std::vector<Container> open_;
  int lists_ = 0;
  std::vector<int> lastLists_;  ///< the lists open when the last block was written
  bool started_ = false;
  std::string out_;
  std::string inlines_;  ///< the words of the block being read
  // The link or image being read: where its words start in `inlines_`, and
  // its target. One at a time: an image inside a link's words takes over.
  std::size_t linkStart_ = 0;
  std::string linkTarget_;
};

// Writes the lines of one block, each after the marks of the containers it
// is in: a list item's bullet or number on its first line, spaces of the
// same width on the others, "> " in a quotation.
void PlainText::writeBlock(std::string_view block) {
  // No blank line between blocks of the same tight list: the innermost list
  // that holds both this block and the last one decides.
  std::vector<int> openLists;
  bool sharedListTight = false;
  std::string blank;
  for (const Container& c : open_) {
    if (c.kind == Container::Kind::kList) {
      openLists.push_back(c.id);
      if (std::find(lastLists_.begin(), lastLists_.end(), c.id) != lastLists_.end())
        sharedListTight = c.tight;
    } else if (c.kind == Container::Kind::kQuote) {
      blank += '>';
    }
  }
  if (started_ && !sharedListTight) out_ += blank + '\n';
  for (const std::string_view text : linesOf(block)) {
    std::string line;
    for (Container& c : open_) {
      if (c.kind == Container::Kind::kItem) {
        line += c.pending ? c.first : c.rest;
        c.pending = false;
      } else if (c.kind == Container::Kind::kQuote) {
        line += "> ";
      }
    }
    line += text;
    line.erase(line.find_last_not_of(" \t") + 1);
    out_ += line + '\n';
  }
  started_ = true;
  lastLists_ = std::move(openLists);
}

void PlainText::enter(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
      inlines_ += literalOf(node);
      break;
    case CMARK_NODE_CODE: {
      // Code that holds Chinese (a message, a path with Chinese in it) is
      // quoted, so that it stands apart from the Chinese around it.
      const std::string code = literalOf(node);
      const bool plain = std::all_of(code.begin(), code.end(), [](char c) { return c >= ' ' && c <= '~'; });
      inlines_ += plain ? code : "“" + code + "”";
      break;
    }
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
      inlines_ += '\n';
      break;
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE: {
      linkStart_ = inlines_.size();
      const char* url = cmark_node_get_url(node);
      linkTarget_ = url == nullptr ? "" : url;
      break;
    }
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_HTML_BLOCK: {
      std::string content = literalOf(node);
      if (content.ends_with('\n')) content.pop_back();
      if (cmark_node_get_type(node) == CMARK_NODE_CODE_BLOCK) {
        replaceAll(content, "\n", "\n    ");
        content.insert(0, "    ");
      }
      writeBlock(content);
      break;
    }
    case CMARK_NODE_THEMATIC_BREAK:
      writeBlock("----------");
      break;
    case CMARK_NODE_BLOCK_QUOTE:
      open_.push_back({.kind = Container::Kind::kQuote});
      break;
    case CMARK_NODE_LIST: {
      Container list{
          .kind = Container::Kind::kList, .id = ++lists_, .tight = cmark_node_get_list_tight(node) != 0};
      if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
        list.ordered = true;
        list.next = cmark_node_get_list_start(node);
        if (cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM) list.delimiter = ')';
      }
      open_.push_back(list);
      break;
    }
    case CMARK_NODE_ITEM: {
      Container& list = open_.back();
      const std::string marker = list.ordered ? std::to_string(list.next++) + list.delimiter + ' ' : "- ";
      open_.push_back({.kind = Container::Kind::kItem,
                       .first = marker,
                       .rest = std::string(marker.size(), ' '),
                       .pending = true});
      break;
    }
    default:
      // The document, emphasis and custom nodes have no mark of their own;
      // paragraphs and headings are written when they end.
      break;
  }
}

void PlainText::leave(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE: {
      const std::string words = inlines_.substr(std::min(linkStart_, inlines_.size()));
      // A link within the text or to its own words needs no target.
      if (!linkTarget_.empty() && !linkTarget_.starts_with('#') && linkTarget_ != words &&
          linkTarget_ != "mailto:" + words)
        inlines_ += "（" + linkTarget_ + "）";
      break;
    }
    case CMARK_NODE_PARAGRAPH:
      writeBlock(inlines_);
      inlines_.clear();
      break;
    case CMARK_NODE_HEADING: {
      // A heading with no words is written as nothing.
      if (cmark_node_first_child(node) == nullptr) break;
      std::size_t width = 0;
      for (const std::string_view line : linesOf(inlines_)) width = std::max(width, displayWidth(line));
      const int level = cmark_node_get_heading_level(node);
      const std::string rule(width, level <= 2 ? '=' : '-');
      writeBlock(level == 1 ? rule + '\n' + inlines_ + '\n' + rule : inlines_ + '\n' + rule);
      inlines_.clear();
      break;
    }
    case CMARK_NODE_BLOCK_QUOTE:
    case CMARK_NODE_LIST:
      open_.pop_back();
      break;
    case CMARK_NODE_ITEM:
      if (open_.back().pending) writeBlock("");
      open_.pop_back();
      break;
    default:
      break;
  }
}

std::string PlainText::render(cmark_node* document) {
  const std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(document),
                                                                     cmark_iter_free);
  for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter.get());
    if (event == CMARK_EVENT_ENTER) enter(node);
    if (event == CMARK_EVENT_EXIT) leave(node);
  }
  // Code already in quotation marks keeps one pair.
  replaceAll(out_, "““", "“");
  replaceAll(out_, "””", "”");
  return out_;
}

std::optional<std::string> readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: markdown_text INPUT OUTPUT\n";
    return 2;
  }
  const std::optional<std::string> markdown = readAll(argv[1]);
  if (!markdown) {
    std::cerr << "markdown_text: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
      cmark_parse_document(markdown->data(), markdown->size(), CMARK_OPT_DEFAULT), cmark_node_free);
  if (!document) {
    std::cerr << "markdown_text: libcmark could not parse " << argv[1] << "\n";
    return 1;
  }
  const std::string text = PlainText().render(document.get());
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "markdown_text: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
