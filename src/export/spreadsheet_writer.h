#pragma once

// The spreadsheet writer: a result table, or a content document already in a
// file, as an OpenDocument spreadsheet package (.ods); or a result table as
// .xlsx workbooks, cut into numbered part files at a number of rows.
//
// The package is written in the work folder (the run folder of this process,
// see run_folder.h) and placed onto the target when complete: a failure is
// returned and leaves an existing target as it was. A large table's content
// document goes through a uniquely named file in the work folder that is
// removed on every path.

#include "export/ods_content.h"
#include "export/xlsx_text_limit.h"
#include "platform/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tallyrin {
class Dataset;
class JobContext;
} // namespace tallyrin

namespace tallyrin::exports {

class ODSwrite {
public:
    // The table to write (a snapshot that does not change during the run).
    std::shared_ptr<const Dataset> datasetIN;
    // The target file; for .xlsx it also names and places the parts.
    std::filesystem::path fODSfileOUT;
    // The content document already lies, complete, in fContentFile.
    bool CONTENTinFILE = false;
    std::filesystem::path fContentFile;
    // Or, when set, in this closed content file of the run, deflated.
    const ContentFile* deflatedContent = nullptr;
    // Data rows written by the last content document.
    std::int64_t iRowCount = 0;
    // The cells whose text the last .xlsx run cut to the cell limit.
    CutCells cutCells;

    // ---- Settings of a run ----
    char decimalSeparator = '.'; // the user's, in the shown text of amounts
    // Data rows per .xlsx part (kept within 1 ... 1,048,575).
    std::int64_t splitRows = 1'000'000;
    // A table of more cells than this is streamed through a file.
    std::int64_t memoryCellLimit = 500'001;
    // The folder (the data folder) whose run folder holds the run's temporary
    // files: the content document, the package or workbook being written (the
    // system's temporary folder when empty).
    std::filesystem::path workFolder;
    SheetLimits sheetLimits;
    // The clock of "meta.xml".
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
    // Progress, status word and cancel; may be null.
    JobContext* job = nullptr;

    // The .ods package at fODSfileOUT.
    Status maakODSbestand();
    // The content document of datasetIN, built in memory.
    Result<std::string> ODSmaakContent();
    // The fixed parts of the package.
    static std::string ODSmaakMinetype();
    std::string ODSmaakMetaXML() const;
    static std::string ODSmaakStyles();
    static std::string ODSmaakManifest();
    // The table as .xlsx workbooks (XLSXcreate in spreadsheet_xlsx.cpp).
    Status XLSXcreate();

    static std::string escapeXMLdata(std::string_view text);
    static std::string MakeValidUTF8(std::string_view text, bool zeroPairs);

private:
    Status writeContentTo(ContentFile& file);
    Status writeOdsPackage();
};

// The file of part `part` (from 1) of a split export: the target's name
// without the first occurrence of `extension` (any case), "_", the number with
// at least three digits, and `extension` as given; in the target's folder.
std::filesystem::path splitPartPath(const std::filesystem::path& target, std::int64_t part, std::string_view extension);

// The data rows the writers write of `table`: a last row that its cells end
// inside counts; a table without columns has none.
std::int64_t writtenRows(const Dataset& table);

// The headings of `table`'s columns as the spreadsheets write them: a column
// of dates whose times of day carry a time zone, which a spreadsheet's time
// cannot hold, names its zones after its heading ("transTime (tijdzone
// +01:00)", "(tijdzones Z, +01:00)" for several, in the order met).
std::vector<std::string> spreadsheetHeadings(const Dataset& table);

// The split size of an .xlsx export: within 1 ... 1,048,575 data rows per part.
std::int64_t xlsxSplitRows(std::int64_t setting);

} // namespace tallyrin::exports
