// The data file's bytes as the loader reads them: through a Disk, without
// a byte-order mark, a UTF-16 file's turned into UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/byte_source.h"
#include "records/content_hash.h"
#include "records/disk.h"
#include "records/utf16_text.h"
#include "records/utf8_check.h"

/// The bytes of a file opened through a Disk, without the UTF-8 byte-order
/// mark that some editors put at its start, which is no part of a record
/// (it is dropped in a GBK file too: there, too, it can only be an editor's).
/// A file that begins with a UTF-16 byte-order mark is handed out as UTF-8,
/// its byte order and first line end remembered for the saves. Remembers the
/// first read error, and hashes every byte of the file as it is.
class FileSource final : public ByteSource {
 public:
  /// Reads `handle` through `disk`, a UTF-16 file `blockSize` bytes at a time.
  FileSource(Disk& disk, FileHandle handle, std::size_t blockSize);

  std::size_t read(char* buffer, std::size_t capacity) override;

  /// What is known of the bytes handed out so far (a read that hands out
  /// nothing ends them): while `text().utf8()` holds, every word handed out
  /// whole, up to a whitespace byte or that end, is well-formed UTF-8.
  const Utf8Check& text() const { return text_; }
  /// The first read error, or 0.
  int error() const { return error_; }
  /// The hash of the whole file, once it was read to its end.
  std::optional<std::uint64_t> hash() const {
    return atEnd_ ? std::optional<std::uint64_t>(hash_.value()) : std::nullopt;
  }
  /// The byte order of the file's UTF-16, or kNone.
  Utf16Order utf16() const { return order_; }
  /// The first line end of a UTF-16 file's text, empty until one is seen.
  std::string_view lineEnd() const { return lineEnd_; }

 private:
  std::size_t readText(char* buffer, std::size_t capacity);
  std::size_t readSome(char* buffer, std::size_t capacity);
  std::size_t dropByteOrderMark(char* buffer, std::size_t capacity, std::size_t got);
  void decode(std::string_view bytes);
  void noteLineEnd(std::string_view text);
  std::size_t readDecoded(char* buffer, std::size_t capacity);

  Disk& disk_;
  FileHandle handle_;
  std::size_t blockSize_;
  int error_ = 0;
  bool atStart_ = true;
  bool atEnd_ = false;
  ContentHash hash_;
  Utf8Check text_;
  // A UTF-16 file's: its byte order, the bytes read and their UTF-8, how
  // much of that was handed out, and its first line end.
  Utf16Order order_ = Utf16Order::kNone;
  Utf16Decoder decoder_{Utf16Order::kNone};
  std::unique_ptr<char[]> raw_;
  std::string decoded_;
  std::size_t taken_ = 0;
  bool decodedAll_ = false;
  bool sawCr_ = false;
  std::string_view lineEnd_;
};
