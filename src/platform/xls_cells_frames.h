#pragma once

// What the .xls helper process writes to its standard output: the magic, then
// frames of one tag byte each, little-endian numbers as the machine holds them
// (parent and helper run on the same machine).
//
//   'O' u32 rows, u16 columns         the book opened, its first sheet chosen
//   'C' u32 row, u16 column, u8 kind, f64 number, u32 length, text bytes
//   'F' u8 stage, i32 code            the library refused the file
//   'E'                               the end; nothing follows
//
// Kinds are those of XlsCellKind; a date's text is the library's "yyyy-mm-dd…".

#include <cstdint>
#include <string_view>

namespace tallyrin::sheet::xlsframes {

inline constexpr std::string_view kMagic = "TXC1";
inline constexpr char kOpened = 'O';
inline constexpr char kCell = 'C';
inline constexpr char kFailed = 'F';
inline constexpr char kEnd = 'E';

enum XlsCellKind : std::uint8_t { Number = 1, Text = 2, Date = 3, Time = 4, Other = 5 };
enum XlsStage : std::uint8_t { Open = 0, NoSheet = 1, Sheet = 2, CellValue = 3 };

// The longest text a cell can bring (32,767 characters of up to four bytes).
inline constexpr std::uint32_t kMaxText = 32'767 * 4;

} // namespace tallyrin::sheet::xlsframes
