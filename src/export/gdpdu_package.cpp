/*
 * Builds the texts of the GDPdU package and packs them with the six table files. maakGDPU drives
 * the rest: the general table comes first, because it adds its own description to the table list
 * from which index.xml is then made. Both texts are read from the database before the archive is
 * created, so a database error ends the work with no archive begun. The two functions that read
 * open the database anew, read-only, and ask ok() after step() to tell an empty Algemeen from a
 * failed query.
 */
#include "export/gdpdu_package.h"

#include "database/conversion_engine.h"
#include "export/export_values.h"
#include "platform/sqlite.h"
#include "platform/zip_writer.h"

#include <array>

namespace tallyrin::exports {

namespace {

// The readable source resources/gdpdu-01-08-2002.dtd, made a string at configure time.
constexpr std::string_view kDtd =
#include "gdpdu_dtd.inc"
    ;

constexpr std::string_view kLineEnd = kGdpduLineEnd;

struct GeneralColumn {
    std::string_view name;
    std::string_view description;
    std::string_view type;
};

constexpr std::array<GeneralColumn, 11> kGeneralColumns { { { "fiscalYear", "Wirtschaftsjahr", "S" },
    { "startDate", "", "D" }, { "endDate", "", "D" }, { "curCode", "Währung", "S" }, { "dateCreated", "", "D" },
    { "softwareDesc", "Buchhaltungssoftware / ERP", "S" }, { "softwareVersion", "", "S" },
    { "companyIdent", "Verwaltungsnummer", "S" }, { "companyName", "", "S" }, { "taxRegistrationCountry", "", "S" },
    { "taxRegIdent", "", "S" } } };

// The check gives a missing file its own message instead of the error of the open.
Result<sqlite::Database> openDatabase(const std::filesystem::path& database)
{
    if (!std::filesystem::exists(database))
        return Error::make(ErrorKind::Io, "De werkdatabase bestaat niet.", database.string());
    return sqlite::Database::openReadOnly(database.string());
}

// Cleans the value before quoting it, so that no quote or line break inside it can end the field
// or the record early: a;"b" becomes "a,b" in one pair of quotes.
void appendField(std::string& line, std::string_view value, bool last)
{
    line += '"';
    line += sCSVcleanDATA(value);
    line += '"';
    if (!last)
        line += ';';
}

} // namespace

std::string GDPDUmaakDTDfile()
{
    std::string text;
    // Room for 5% more than the source, as each line feed grows into the two bytes of CR LF. It is
    // only an estimate: a text of very short lines still fits, at the cost of a reallocation.
    text.reserve(kDtd.size() + kDtd.size() / 20);
    for (char c : kDtd) {
        if (c == '\n')
            text += kLineEnd;
        else
            text += c;
    }
    return text;
}

// The columns are looked up by name, so their order in Algemeen does not matter. Header line and
// description come from the same loop and so agree. `tables` is appended to only at the end, which
// leaves it unchanged on failure.
Result<std::string> GDPDUmaalGeneralTable(const std::filesystem::path& database, std::vector<GdpduTable>& tables)
{
    auto db = openDatabase(database);
    if (!db)
        return db.error();
    auto rows = db->prepare("SELECT * FROM Algemeen");
    if (!rows)
        return rows.error();
    // The 2 is the record at which the data starts, the header being record 1; index.xml passes it
    // on as From.
    GdpduTable table { "generalinfo.csv", "General info", 2, {} };
    std::array<int, kGeneralColumns.size()> index {};
    std::string text;
    for (std::size_t i = 0; i < kGeneralColumns.size(); ++i) {
        const GeneralColumn& c = kGeneralColumns[i];
        index[i] = rows->columnIndex(c.name);
        if (index[i] < 0)
            return Error::make(ErrorKind::Database,
                "De tabel Algemeen van de werkdatabase mist de kolom " + std::string(c.name) + ".");
        table.Columns.push_back({ std::string(c.name), std::string(c.description), std::string(c.type) });
        appendField(text, c.name, i + 1 == kGeneralColumns.size());
    }
    text += kLineEnd;
    const bool row = rows->step();
    // step() is false both without a row and after a failure. Without this check a failed read
    // would be written as eleven empty fields.
    if (!rows->ok())
        return rows->error();
    for (std::size_t i = 0; i < kGeneralColumns.size(); ++i)
        appendField(text, row ? rows->textView(index[i]) : std::string_view(), i + 1 == kGeneralColumns.size());
    tables.push_back(std::move(table));
    return text;
}

Result<std::string> GDPDUmaakIndexXML(
    const std::filesystem::path& database, const std::vector<GdpduTable>& tables, std::string_view now)
{
    auto db = openDatabase(database);
    if (!db)
        return db.error();
    auto rows = db->prepare("SELECT companyName FROM Algemeen");
    if (!rows)
        return rows.error();
    std::string company;
    // Only the first row counts. The name is free text from the database, so it is escaped before
    // it goes into the XML.
    if (rows->step())
        company = ROZazude::MakeValidUTF8(ROZazude::escapeXMLdata(rows->textView(0)), false);
    if (!rows->ok())
        return rows->error();

    std::string xml;
    const auto line = [&xml](int indent, std::string_view text) {
        xml.append(static_cast<std::size_t>(indent), ' ');
        xml += text;
        xml += kLineEnd;
    };
    // Tag and value are written as they stand: a value that may hold &, < or > must be escaped by
    // the caller.
    const auto element = [&xml](int indent, std::string_view tag, std::string_view value) {
        xml.append(static_cast<std::size_t>(indent), ' ');
        xml += '<';
        xml += tag;
        xml += '>';
        xml += value;
        xml += "</";
        xml += tag;
        xml += '>';
        xml += kLineEnd;
    };
    line(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    line(0, R"(<!DOCTYPE DataSet SYSTEM "gdpdu-01-08-2002.dtd">)");
    line(0, "<DataSet>");
    line(2, "<Version>1.0</Version>");
    line(2, "<DataSupplier>");
    element(4, "Name", company);
    line(4, "<Location>,</Location>");
    element(4, "Comment", "Datenträgerüberlassung nach GDPdU, generiert am " + std::string(now));
    line(2, "</DataSupplier>");
    line(2, "<Media>");
    line(4, "<Name>Tallyrin</Name>");
    for (const GdpduTable& table : tables) {
        line(4, "<Table>");
        element(6, "URL", table.TableFileName);
        element(6, "Name", table.Name);
        // The table files are UTF-8 with a decimal comma.
        line(6, "<UTF8/>");
        line(6, "<DecimalSymbol>,</DecimalSymbol>");
        line(6, "<DigitGroupingSymbol>.</DigitGroupingSymbol>");
        line(6, "<Range>");
        element(8, "From", std::to_string(table.StartDATA));
        line(6, "</Range>");
        line(6, "<VariableLength>");
        line(8, "<ColumnDelimiter>;</ColumnDelimiter>");
        line(8, "<TextEncapsulator>\"</TextEncapsulator>");
        for (const GdpduColumn& column : table.Columns) {
            line(8, "<VariableColumn>");
            element(10, "Name", column.Name);
            if (!column.Description.empty())
                element(10, "Description", column.Description);
            // The letter, in either case, picks the type element. With another letter the column
            // gets a name but no type.
            const std::string_view type = column.ColumnType;
            if (type == "S" || type == "s") {
                line(10, "<AlphaNumeric/>");
            } else if (type == "N" || type == "n") {
                line(10, "<Numeric/>");
            } else if (type == "D" || type == "d") {
                line(10, "<Date>");
                line(16, "<Format>YYYY-MM-DD</Format>");
                line(10, "</Date>");
            }
            line(8, "</VariableColumn>");
        }
        line(6, "</VariableLength>");
        line(4, "</Table>");
    }
    line(2, "</Media>");
    line(0, "</DataSet>");
    return xml;
}

Status maakGDPU(GdpduPackage package)
{
    // These are the five fixed tables and the transactions. generalinfo.csv is not counted, as it
    // is added from memory; its description joins the list below, so six descriptions passed in
    // become seven tables in index.xml.
    if (package.files.size() != 6)
        return Error::make(ErrorKind::Invalid, "Het GDPdU-pakket vraagt zes tabelbestanden.");
    auto general = GDPDUmaalGeneralTable(package.database, package.tables);
    if (!general)
        return general.error();
    // Must follow the call above, or index.xml would lack the general table.
    auto index = GDPDUmaakIndexXML(package.database, package.tables, gdpduTimeStamp());
    if (!index)
        return index.error();
    auto zip = zip::ZipWriter::create(package.target, package.workFolder);
    if (!zip)
        return zip.error();
    // Calling an empty std::function throws, so only a set one is handed on.
    if (package.cancelled)
        zip->setCancel(package.cancelled);
    if (Status s = zip->addText("gdpdu-01-08-2002.dtd", GDPDUmaakDTDfile()); !s)
        return s;
    if (Status s = zip->addText("generalinfo.csv", std::move(*general)); !s)
        return s;
    for (const std::filesystem::path& file : package.files)
        if (Status s = zip->addFile(file.filename().string(), file); !s)
            return s;
    if (Status s = zip->addText("index.xml", std::move(*index)); !s)
        return s;
    return zip->close();
}

std::string gdpduTimeStamp()
{
    return localTimeText("%Y-%m-%d %H:%M:%S");
}

} // namespace tallyrin::exports
