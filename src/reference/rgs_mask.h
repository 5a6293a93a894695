#pragma once

// RGS mask files: the links between account identifiers and RGS codes of one
// administration, carried to another. UTF-8 without a byte-order mark, one
// line "accID|code" per linked account, every line ending in CR LF.

#include "core/dataset.h"
#include "platform/result.h"

#include <filesystem>

namespace tallyrin::reference {

inline constexpr const char* kMaskSavedText = "Masker is opgeslagen";
inline constexpr const char* kMaskNotSavedText = "Masker is niet opgeslagen: ";

// Writes the rows of the account table whose code (column 4) is not empty as
// column 1 "|" column 4, in table order. The file is written beside and
// renamed into place, so a failure leaves an existing file as it was.
Status writeRgsMask(const std::filesystem::path& file, const Dataset& accounts);

// Applies a mask to the account table: a line with exactly one "|" sets the
// code (the second field, unchanged) of every row whose identifier (column 1)
// equals the trimmed first field without regard to case; the last line for an
// account wins. Lines end at CR LF, LF or CR; other lines are skipped. An
// unreadable file is an error and changes nothing.
Status readRgsMask(const std::filesystem::path& file, Dataset& accounts);

} // namespace tallyrin::reference
