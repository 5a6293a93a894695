/*
 * Builds an OpenDocument spreadsheet package from a dataset or from a content document made
 * elsewhere, and holds the naming, counting and heading helpers for spreadsheet output. The
 * content comes first: a small table is written to memory, a large one through a deflated file of
 * its own, and given content is taken as it is. Then the fixed parts are added to the archive, the
 * content after them, and closing the archive comes last. A failure or cancel on the way returns
 * before that close.
 */
#include "export/spreadsheet_writer.h"

#include "core/dataset.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_values.h"
#include "export/staged_output_file.h"
#include "platform/zip_writer.h"

#include <algorithm>
#include <ctime>

namespace tallyrin::exports {

namespace fs = std::filesystem;

namespace {

// The manifest repeats this media type for the path "/" as a literal of its own, so the two have
// to be changed together.
constexpr std::string_view kMimetype = "application/vnd.oasis.opendocument.spreadsheet";

// Puts CR LF between the lines but none after the last, unlike the content document, where every
// line ends in one.
std::string joinLines(std::initializer_list<std::string_view> lines)
{
    std::string out;
    bool first = true;
    for (std::string_view text : lines) {
        if (!first)
            out += "\r\n";
        out += text;
        first = false;
    }
    return out;
}

} // namespace

std::string ODSwrite::escapeXMLdata(std::string_view text)
{
    return ROZazude::escapeXMLdata(text);
}

std::string ODSwrite::MakeValidUTF8(std::string_view text, bool zeroPairs)
{
    return ROZazude::MakeValidUTF8(text, zeroPairs);
}

std::string ODSwrite::ODSmaakMinetype()
{
    return std::string(kMimetype);
}

// The creation date and the modification date share one stamp, taken in UTC from clock(), so they
// are equal in every package.
std::string ODSwrite::ODSmaakMetaXML() const
{
    const std::time_t now = std::chrono::system_clock::to_time_t(clock());
    std::tm utc {};
    gmtime_r(&now, &utc);
    char stamp[40];
    // tm counts years from 1900 and months from 0: tm_year 124, tm_mon 2 and tm_mday 5 give
    // "2024-03-05".
    std::snprintf(stamp, sizeof stamp, "%d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
        utc.tm_hour, utc.tm_min, utc.tm_sec);
    // Kept in named strings because joinLines takes views, which must stay valid until the lines
    // are joined.
    const std::string creation = std::string("<meta:creation-date>") + stamp + "</meta:creation-date>";
    const std::string date = std::string("<dc:date>") + stamp + "</dc:date>";
    // Neighbouring literals without a comma between them form one line of the document; a comma
    // starts the next line. A comma added or lost inside an element changes the line breaks.
    return joinLines({
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)",
        R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
        R"(xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.1">)",
        "<office:meta>",
        "<meta:generator>Tallyrin</meta:generator>",
        "<meta:initial-creator>Tallyrin</meta:initial-creator>",
        "<dc:creator>Tallyrin</dc:creator>",
        creation,
        date,
        "</office:meta>",
        "</office:document-meta>",
    });
}

// The names in here refer to each other: the Default cell style uses number style N0 and the font
// Calibri, and master page mp1 uses page layout pm1. Rename such a name at both ends.
std::string ODSwrite::ODSmaakStyles()
{
    return joinLines({
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)",
        R"(<office:document-styles xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
        R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
        R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
        R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
        R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" )"
        R"(xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
        R"(xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" )"
        R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" )"
        R"(xmlns:msoxl="http://schemas.microsoft.com/office/excel/formula">)",
        "<office:font-face-decls>",
        R"(<style:font-face style:name="Calibri" svg:font-family="Calibri"/>)",
        "</office:font-face-decls>",
        "<office:styles>",
        R"(<number:number-style style:name="N0">)",
        R"(<number:number number:min-integer-digits="1"/>)",
        "</number:number-style>",
        R"(<style:style style:name="Default" style:family="table-cell" style:data-style-name="N0">)",
        R"(<style:table-cell-properties style:vertical-align="automatic" fo:background-color="transparent"/>)",
        R"(<style:text-properties fo:color="#000000" style:font-name="Calibri" style:font-name-asian="Calibri" )"
        R"(style:font-name-complex="Calibri" fo:font-size="11pt" style:font-size-asian="11pt" )"
        R"(style:font-size-complex="11pt"/>)",
        "</style:style>",
        "</office:styles>",
        "<office:automatic-styles>",
        R"(<style:page-layout style:name="pm1">)",
        R"(<style:page-layout-properties fo:margin-top="0.3in" fo:margin-bottom="0.3in" fo:margin-left="0.7in" )"
        R"(fo:margin-right="0.7in" style:table-centering="none" style:print="objects charts drawings"/>)",
        "<style:header-style>",
        R"(<style:header-footer-properties fo:min-height="0.45in" fo:margin-left="0.7in" fo:margin-right="0.7in" )"
        R"(fo:margin-bottom="0in"/>)",
        "</style:header-style>",
        "<style:footer-style>",
        R"(<style:header-footer-properties fo:min-height="0.45in" fo:margin-left="0.7in" fo:margin-right="0.7in" )"
        R"(fo:margin-top="0in"/>)",
        "</style:footer-style>",
        "</style:page-layout>",
        "</office:automatic-styles>",
        "<office:master-styles>",
        R"(<style:master-page style:name="mp1" style:page-layout-name="pm1">)",
        "<style:header/>",
        R"(<style:header-left style:display="false"/>)",
        "<style:footer/>",
        R"(<style:footer-left style:display="false"/>)",
        "</style:master-page>",
        "</office:master-styles>",
        "</office:document-styles>",
    });
}

// Lists the parts that writeOdsPackage puts in the archive; a part added or renamed there needs
// its entry here too.
std::string ODSwrite::ODSmaakManifest()
{
    return joinLines({
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)",
        R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)",
        R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>)",
        R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>)",
        R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)",
        R"(<manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>)",
        R"(<manifest:file-entry manifest:full-path="mimetype" manifest:media-type="text/plain"/>)",
        R"(<manifest:file-entry manifest:full-path="META-INF/manifest.xml" manifest:media-type="text/xml"/>)",
        "</manifest:manifest>",
    });
}

// Gives the whole document as one string, so memory grows with the table; writeOdsPackage uses it
// only up to memoryCellLimit cells. iRowCount changes only when all rows were written.
Result<std::string> ODSwrite::ODSmaakContent()
{
    if (!datasetIN)
        return Error::make(ErrorKind::Invalid, "Er is geen tabel om te schrijven.");
    OdsContent content(nullptr, decimalSeparator);
    TableContentOptions options;
    options.limits = sheetLimits;
    options.job = job;
    options.countRows = true;
    auto rows = writeTableContent(*datasetIN, content, options);
    if (!rows)
        return rows.error();
    iRowCount = *rows;
    return content.takeText();
}

// Takes the same options as ODSmaakContent, so the limit on cells decides the route and not the
// bytes. datasetIN must be set: the caller has checked it.
Status ODSwrite::writeContentTo(ContentFile& file)
{
    OdsContent content(&file, decimalSeparator);
    TableContentOptions options;
    options.limits = sheetLimits;
    options.job = job;
    options.countRows = true;
    auto rows = writeTableContent(*datasetIN, content, options);
    if (!rows)
        return rows.error();
    iRowCount = *rows;
    // The buffered end of the document has to reach the file before close() ends its deflate
    // stream.
    if (Status flushed = content.flush(); !flushed)
        return flushed;
    return file.close();
}

Status ODSwrite::maakODSbestand()
{
    return namedWhenOutOfRoom(writeOdsPackage(), fODSfileOUT);
}

// Content comes from one of four places: the caller's deflated file, the caller's plain file
// fContentFile, a deflated file made here, or text in memory. The first two apply only when
// CONTENTinFILE is set.
Status ODSwrite::writeOdsPackage()
{
    if (fODSfileOUT.empty())
        return Error::make(ErrorKind::Invalid, "Er is geen outputbestand opgegeven.");
    // A large table's content goes through a file of this run, removed at the end.
    std::optional<ContentFile> ownContent;
    std::string contentText;
    const bool contentGiven = CONTENTinFILE;
    const ContentFile* givenFile = contentGiven ? deflatedContent : nullptr;
    if (job && !contentGiven)
        job->status.set(std::string("HEAD"));
    // Both settings count for one call: they are copied above and reset here, so a second call on
    // the same object builds from datasetIN unless they are set again.
    CONTENTinFILE = false;
    deflatedContent = nullptr;
    if (!contentGiven) {
        if (!datasetIN)
            return Error::make(ErrorKind::Invalid, "Er is geen tabel om te schrijven.");
        // A table of exactly memoryCellLimit cells is still built in memory; one cell more goes
        // through a file.
        if (datasetIN->storedCells() > memoryCellLimit) {
            if (Status s = checkTargetFolder(fODSfileOUT); !s)
                return s;
            auto file = ContentFile::create(exports::workFolder(workFolder), fODSfileOUT.filename().string());
            if (!file)
                return file.error();
            ownContent.emplace(std::move(file.value()));
            if (Status written = writeContentTo(*ownContent); !written)
                return written;
        } else {
            auto text = ODSmaakContent();
            if (!text)
                return text.error();
            contentText = std::move(text.value());
        }
    } else if (!givenFile && fContentFile.empty()) {
        return Error::make(ErrorKind::Invalid, "Er is geen inhoudsdocument opgegeven.");
    }
    if (job && job->cancelRequested())
        return Error::cancelled();

    auto archive = zip::ZipWriter::create(fODSfileOUT, exports::workFolder(workFolder));
    if (!archive)
        return archive.error();
    zip::ZipWriter& zip = *archive;
    zip.setDeflateLevel(kODSdeflateLevel);
    // The cancel test captures this object and reads job, which is known to be set here; the
    // archive is local and is gone before either.
    if (job)
        zip.setCancel([this] { return job->cancelRequested(); });
    // OpenDocument wants the mimetype entry at the very start of the package, so that the type can
    // be recognised without reading the archive's directory.
    if (Status s = zip.addFirst("mimetype", ODSmaakMinetype()); !s)
        return s;
    if (Status s = zip.addFolder("META-INF/"); !s)
        return s;
    if (Status s = zip.addText("META-INF/manifest.xml", ODSmaakManifest()); !s)
        return s;
    if (Status s = zip.addText("meta.xml", ODSmaakMetaXML()); !s)
        return s;
    if (Status s = zip.addText("styles.xml", ODSmaakStyles()); !s)
        return s;
    // ownContent is declared outside the branch that fills it, because its file is removed with
    // the object and has to exist until the archive has read it.
    if (!givenFile && ownContent)
        givenFile = &*ownContent;
    // A ContentFile is already deflated and goes in with its stored CRC-32 and size; a plain file
    // or a text is still to be compressed.
    Status content = givenFile ? zip.addDeflatedFile("content.xml", givenFile->path(), givenFile->contents())
        : contentGiven         ? zip.addFile("content.xml", fContentFile)
                               : zip.addText("content.xml", std::move(contentText));
    if (!content)
        return content;
    // Checked after the content and before the close, so that a table with lines that could not be
    // read ends in an error and not in a package with empty cells. datasetIN may be null when the
    // content was given.
    if (datasetIN && datasetIN->lineFailure()) // cells of lines that left the database read empty
        return *datasetIN->lineFailure();
    return zip.close();
}

// Puts a number of at least three digits before the extension: "Sales.XLSX", part 2 and ".xlsx"
// give "Sales_002.xlsx". The extension is written as passed, not as it stood in the target.
std::filesystem::path splitPartPath(const fs::path& target, std::int64_t part, std::string_view extension)
{
    std::string name = target.filename().string();
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (!extension.empty()) {
        // Adding the length to i, instead of subtracting it from the name's size, avoids an
        // unsigned wrap when the name is shorter than the extension. Case is ignored for A to Z
        // only.
        for (std::size_t i = 0; i + extension.size() <= name.size(); ++i) {
            bool same = true;
            for (std::size_t j = 0; j < extension.size() && same; ++j)
                same = lower(name[i + j]) == lower(extension[j]);
            if (same) {
                name.erase(i, extension.size());
                break;
            }
        }
    }
    std::string number = std::to_string(part);
    // Padding stops at three digits; part 1000 keeps all four.
    if (number.size() < 3)
        number.insert(0, 3 - number.size(), '0');
    return target.parent_path() / (name + "_" + number + std::string(extension));
}

// Rounds up, so a last row that is only partly filled counts as a row: 10 cells in 4 columns give
// (10 + 3) / 4 = 3. A table without columns gives 0 and is never divided by.
std::int64_t writtenRows(const Dataset& table)
{
    const std::int64_t columns = table.colcount();
    return columns > 0 ? (table.storedCells() + columns - 1) / columns : 0;
}

// Works on its own copy of the headings and names the time zones found in each date column. The
// zones "+01:00" and "+02:00" turn "Datum" into "Datum (tijdzones +01:00, +02:00)".
std::vector<std::string> spreadsheetHeadings(const Dataset& table)
{
    std::vector<std::string> headings = table.sHead();
    const std::int64_t columns = table.colcount();
    const std::int64_t cells = table.storedCells();
    const std::vector<std::int64_t>& types = table.stype();
    // Headings and types may each be shorter than the column count, so both sizes are tested
    // before use.
    for (std::int64_t c = 0; c < columns && static_cast<std::size_t>(c) < headings.size(); ++c) {
        if (static_cast<std::size_t>(c) >= types.size() || types[static_cast<std::size_t>(c)] != Dataset::Date)
            continue;
        std::vector<std::string_view> zones;
        // Cells are stored row after row, so a step of one row's width stays in column c. Each
        // zone is kept once, in order of first appearance.
        for (std::int64_t k = c; k < cells; k += columns) {
            const auto time = readTimeOfDay(table.storedCell(k), /*zoneToo=*/true);
            if (time && !time->zone.empty() && std::find(zones.begin(), zones.end(), time->zone) == zones.end())
                zones.push_back(time->zone);
        }
        if (zones.empty())
            continue;
        std::string& heading = headings[static_cast<std::size_t>(c)];
        heading += zones.size() == 1 ? " (tijdzone " : " (tijdzones ";
        for (std::size_t z = 0; z < zones.size(); ++z)
            heading.append(z == 0 ? "" : ", ").append(zones[z]);
        heading += ')';
    }
    return headings;
}

// An XLSX sheet has 1,048,576 rows, one of them for the header. A setting of 500 is kept; 0, a
// negative number or anything above the maximum gives 1,048,575.
std::int64_t xlsxSplitRows(std::int64_t setting)
{
    constexpr std::int64_t kMost = 1'048'575;
    if (setting <= 0 || setting > kMost)
        return kMost;
    return setting;
}

} // namespace tallyrin::exports
