#pragma once

// Every reader of an input type code, one row each: its family, its XML parser,
// the rows the status window shows while it reads, and the file extensions the
// open dialog offers and the desktop hands over. The XML driver, its
// registrations, the status window, the open dialog and the document type read
// this table; a new reader is one row here.

#include "core/output_formats.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

class ImportRun;
class RowSink;
class XmlParserFrame;

using ParserMaker = std::unique_ptr<XmlParserFrame> (*)(ImportRun& run, RowSink& rows);

// One file extension of a reader, without the dot, in lower case.
struct ReaderExtension {
    std::string_view extension;
    // The desktop's MIME type when the system hands these files to the
    // program as its documents; empty when it does not.
    std::string_view mimeType;
};

struct ReaderRow {
    std::string_view code; // input type code (database/type_detection.h)
    std::string_view family; // working-database family ("FIN", "SAL", "POS", "RIT")
    ParserMaker parser; // the XML driver's parser; nullptr for a reader of its own
    std::span<const StatusPhase> statusRows;
    std::span<const ReaderExtension> extensions;
};

// Every reader, in the order the open dialog lists their extensions.
std::span<const ReaderRow> readerTable();
// The row of a type code (compared without regard to case), or nullptr.
const ReaderRow* findReader(std::string_view code);

// Every extension of the table once, in table order; `documentsOnly` keeps
// those with a MIME type.
std::vector<ReaderExtension> readerExtensions(bool documentsOnly);

} // namespace tallyrin::import
