// The GB family through iconv. A word is converted whole by GBK, the
// family's common part; where GBK stops at a character it has not, that one
// character is converted by GB18030 and GBK goes on after it.
#include <iconv.h>

#include <cstdint>

#include "records/gb_codec.h"
#include "records/word_fit.h"

namespace {

// One converter, opened at its first use and kept for the run.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}
  ~Converter() {
    if (opened()) ::iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts from `in` as far as it can, appending to `out`; `in` is left at
  // the first byte not converted (one that starts no character, or a
  // character cut short by the end). Returns true when all of it was.
  bool convert(std::string_view& in, std::string& out) {
    if (!opened()) return false;
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    // A character grows from GBK's two bytes to UTF-8's three at most, and
    // from UTF-8's one byte to GB18030's four: room for four per byte.
    const std::size_t start = out.size();
    out.resize(start + in.size() * 4 + 4);
    char* from = const_cast<char*>(in.data());  // iconv's old signature; it does not write
    std::size_t fromLeft = in.size();
    char* to = out.data() + start;
    std::size_t toLeft = out.size() - start;
    const std::size_t done = ::iconv(handle_, &from, &fromLeft, &to, &toLeft);
    out.resize(out.size() - toLeft);
    in.remove_prefix(in.size() - fromLeft);
    return done != static_cast<std::size_t>(-1) && in.empty();
  }

  // True when the system has this converter.
  bool opened() const { return reinterpret_cast<std::intptr_t>(handle_) != -1; }

 private:
  iconv_t handle_;
};

// The four ways a word is converted, each with a converter of its own.
enum Way { kGbkToUtf8, kGb18030ToUtf8, kUtf8ToGbk, kUtf8ToGb18030 };

Converter& converter(Way way) {
  static Converter converters[] = {
      {"UTF-8", "GBK"}, {"UTF-8", "GB18030"}, {"GBK", "UTF-8"}, {"GB18030", "UTF-8"}};
  return converters[way];
}

// How many bytes the character at the start of `gb` takes, never more
// than `gb` holds.
std::size_t gbLength(std::string_view gb) {
  const std::size_t length = gb18030Length(gb, 0);
  return length > gb.size() ? gb.size() : length;
}

// How many bytes the well-formed UTF-8 character at the start of `text` takes.
std::size_t utf8Length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return length > text.size() ? text.size() : length;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

}  // namespace

std::optional<std::string> gbToUtf8(std::string_view gb, bool lenient) {
  if (!converter(kGbkToUtf8).opened() || !converter(kGb18030ToUtf8).opened()) return std::nullopt;
  std::string out;
  out.reserve(gb.size() * 3 / 2 + 4);
  while (!gb.empty()) {
    if (converter(kGbkToUtf8).convert(gb, out)) break;
    // GBK stopped at `gb`: a four-byte character, or a byte of no character.
    std::string_view one = gb.substr(0, gbLength(gb));
    const std::size_t length = one.size();
    if (length > 1 && converter(kGb18030ToUtf8).convert(one, out) && one.empty()) {
      gb.remove_prefix(length);
      continue;
    }
    if (!lenient) return std::nullopt;
    out.append(kReplacement);
    gb.remove_prefix(1);
  }
  return out;
}

std::optional<std::string> utf8ToGb(std::string_view utf8, bool gbkOnly) {
  if (!converter(kUtf8ToGbk).opened() || !converter(kUtf8ToGb18030).opened()) return std::nullopt;
  std::string out;
  out.reserve(utf8.size() + 4);
  while (!utf8.empty()) {
    if (converter(kUtf8ToGbk).convert(utf8, out)) break;
    // GBK has no code for the character at `utf8`.
    std::string_view one = utf8.substr(0, utf8Length(utf8));
    const std::size_t length = one.size();
    if (gbkOnly || !converter(kUtf8ToGb18030).convert(one, out) || !one.empty()) out.push_back('?');
    utf8.remove_prefix(length);
  }
  return out;
}
