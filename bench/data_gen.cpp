/*
 * Produces repeatable record files and name lists from fixed seeds. Each entry function creates
 * one Random and passes it by reference to the character picker, so every draw advances the same
 * state. Adding, dropping or reordering a draw therefore shifts the values drawn after it, and
 * with them the bytes that runs are compared on.
 */
#include "data_gen.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

// splitmix64: a small generator whose sequence is fixed by its seed alone.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  /// Returns a number in [0, bound).
  std::uint32_t below(std::uint32_t bound) {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The remainder keeps the result below bound, which must not be zero.
    return static_cast<std::uint32_t>(z % bound);
  }

 private:
  std::uint64_t state_;
};

// Common surname and given-name characters, three UTF-8 bytes each.
constexpr std::string_view kSurnames =
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢"
    "姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤";
constexpr std::string_view kGiven =
    "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞平刚桂兰文华建国志红玉梅飞鹏宇浩然子涵欣怡梓轩雨萱博文思远佳琪晨"
    "阳天翼嘉怡俊杰诗涵";
constexpr std::array<std::string_view, 4> kSexes = {"男", "女", "M", "F"};
constexpr std::size_t kCharBytes = 3;

void appendChinese(std::string& out, std::string_view table, Random& random) {
  // Counts in characters, not bytes, so a cut never splits one: index 4 takes bytes 12 to 14. This
  // needs every character in the table to be three bytes long.
  const std::size_t index = random.below(static_cast<std::uint32_t>(table.size() / kCharBytes));
  out.append(table.substr(index * kCharBytes, kCharBytes));
}

}  // namespace

LastRecord writeDataFile(const std::string& path, std::size_t count) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "w"), std::fclose);
  if (!file || count == 0) return {0, {}};
  Random random(20240601);
  LastRecord last{0, {}};
  std::string name;
  for (std::size_t i = 0; i < count; ++i) {
    const auto id = static_cast<std::int32_t>(20240001 + i);
    name.clear();
    if (i + 1 == count) {
      name = "欧阳思远";  // two-character surname and given name: no other name has four
    } else if (random.below(2) == 0) {
      appendChinese(name, kSurnames, random);
      // The count is drawn once, 1 or 2, giving names of two or three characters.
      for (std::uint32_t n = 1 + random.below(2); n > 0; --n) appendChinese(name, kGiven, random);
    } else {
      name.push_back(static_cast<char>('A' + random.below(26)));
      // Two to nine small letters follow the capital.
      for (std::uint32_t n = 2 + random.below(8); n > 0; --n)
        name.push_back(static_cast<char>('a' + random.below(26)));
    }
    const std::string_view sex = kSexes[random.below(kSexes.size())];
    const int chinese = static_cast<int>(random.below(151));
    const int math = static_cast<int>(random.below(151));
    const int english = static_cast<int>(random.below(151));
    std::fprintf(file.get(), "%d %s %.*s %d %d %d %d\n", static_cast<int>(id), name.c_str(),
                 static_cast<int>(sex.size()), sex.data(), chinese, math, english, chinese + math + english);
    last = {id, name};
  }
  // release keeps the deleter from closing the file a second time. Closing writes out what is
  // still buffered, so a failure here can mean an incomplete file and is reported as id 0.
  if (std::fclose(file.release()) != 0) return {0, {}};
  return last;
}

std::vector<std::string> chineseNames(std::size_t count) {
  Random random(20240602);
  std::vector<std::string> names(count);
  for (std::string& name : names) {
    appendChinese(name, kSurnames, random);
    for (std::uint32_t n = 1 + random.below(3); n > 0; --n) appendChinese(name, kGiven, random);
  }
  return names;
}
