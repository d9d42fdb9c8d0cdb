// Generated data files for the benchmarks: the same bytes for the same count
// on every machine, so that runs can be compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The record that a search for the last record looks for.
struct LastRecord {
  std::int32_t id;   ///< its student number, which no other record has
  std::string name;  ///< its name, which no other record has
};

/// Writes `count` records (at least 1) to the data file `path`, one line
/// each: numbers from 20240001 up, names of ASCII letters or of two or three
/// Chinese characters, scores from 0 to 150 (one to three digits) and their
/// total, all from a fixed seed. The last record's name is four Chinese
/// characters, so it is the only record with that name. Returns the last
/// record, or an id of 0 when the file could not be written.
LastRecord writeDataFile(const std::string& path, std::size_t count);

/// Returns `count` names of two to four Chinese characters in UTF-8 (the
/// characters of the data files' Chinese names, all of which GBK has), from
/// a fixed seed.
std::vector<std::string> chineseNames(std::size_t count);
