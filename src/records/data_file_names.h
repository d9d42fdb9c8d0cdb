// The names of the data file and of the files the program keeps beside it.
#pragma once

/// The data file, in the current working directory.
inline constexpr const char* kDataFileName = "studentInfo.txt";
/// Where a damaged data file is copied before anything rewrites it.
inline constexpr const char* kBackupFileName = "studentInfo.txt.bak";
/// Where each deleted record is added, a line as the data file holds it,
/// before the delete is saved: what a mistaken delete is brought back from.
/// A run of the menus never reads it, and nothing in the program removes
/// it or sweeps it away.
inline constexpr const char* kDeletedFileName = "studentInfo.txt.deleted";
/// Added to the backup file's name, with a date and time, for an earlier
/// backup, kept under a name of its own when a later one is made.
inline constexpr const char* kEarlierBackupSuffix = "-";
/// Added to the data file's path for the file whose lock one running copy of
/// the program holds. It holds no data and may stay.
inline constexpr const char* kLockSuffix = ".lock";
/// Added to a file's path, with six letters or digits, for the new file of
/// a save of it (see `Disk::createTempFor`).
inline constexpr const char* kTempSuffix = ".tmp-";
/// Added to a file's path, with the same six letters or digits, for the new
/// file of a save of it that was left while the data file was missing: kept
/// under this name, which no start removes.
inline constexpr const char* kKeptSuffix = ".kept-";
/// Added to the data file's path, with a date and time, for a version of it
/// that another program made while this one ran.
inline constexpr const char* kChangedSuffix = ".changed-";
