// The first sheet of an .xlsx workbook, over libzip and expat: the package's
// relations lead to the workbook, the workbook's first sheet and its relations
// to the sheet part, the shared strings and the styles; the sheet part is
// inflated and parsed in chunks.

#include "platform/xlsx_reader.h"
#include "platform/sax_reader.h"
#include "platform/sheet_reader.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace tallyrin::sheet {

namespace {

namespace fs = std::filesystem;

// A zip entry is inflated and fed to the parser in pieces of 65,536 bytes, so a large sheet part
// is not held unpacked in memory as a whole.
constexpr std::size_t kChunk = 1 << 16;

// A row or cell that no sheet can hold.
Error outsideSheet(const std::string& what)
{
    return Error::make(ErrorKind::Format, "Het werkblad noemt " + what + ", die buiten een werkblad ligt");
}

Error outsideRange()
{
    // Carries its own code so that sheetError can leave it as it is: a cell beyond the declared
    // dimension is reported differently from a damaged part.
    Error error = Error::make(ErrorKind::Format, "Een cel ligt buiten het opgegeven bereik van het werkblad");
    error.code = kOutsideRange;
    return error;
}

// "C12" for row 11 and column 2 (both from 0).
// A cell whose text passes kCellTextLimit; `shared` names its shared string.
Error cellTooLarge(std::int64_t row, std::int64_t column, std::string_view shared = {})
{
    const std::string cell = cellName(row, column);
    Error error = Error::make(ErrorKind::Format,
        "De cel " + cell + " bevat een tekst van meer dan " + std::to_string(kCellTextLimit) + " bytes"
            + (shared.empty() ? std::string() : " (" + std::string(shared) + ")")
            + ", meer dan een rekenbladprogramma in een cel zet; de werkmap wordt niet ingelezen");
    error.code = kCellTooLarge;
    error.field = cell;
    error.line = row + 1;
    error.column = column + 1;
    return error;
}

// The name without its namespace prefix.
std::string_view localName(std::string_view name)
{
    // Writers may choose their own prefixes: "x:row" and "row" both give "row", and "r:id" gives
    // "id". The handlers compare local names throughout for this reason.
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The value of the attribute whose local name is `name`; empty when absent.
std::string_view attribute(const SaxAttributes& attributes, std::string_view name)
{
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (localName(attributes.name(i)) == name)
            return attributes.value(i);
    }
    // An absent attribute and one with an empty value look the same to the callers, who treat both
    // as not given.
    return {};
}

// "_xHHHH_" escapes of texts in the package, decoded in place.
void decodeEscapes(std::string& text)
{
    // Most texts hold no escape, so they return here without a copy. The decoded text is not
    // longer than its source, as seven characters become at most three bytes; a text that kept to
    // kCellTextLimit still does afterwards.
    if (text.find("_x") == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // An escape is seven characters, so the first test keeps text[i + 6] inside the string.
        // Near the end of the text the characters are copied as they are.
        if (i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned code = 0;
            const auto [end, ec] = std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
            // The four characters must be hexadecimal digits throughout; "_x00G0_" stops
            // from_chars early and stays in the text as it stands.
            if (ec == std::errc() && end == text.data() + i + 6) {
                if (code < 0x80) {
                    out.push_back(static_cast<char>(code));
                } else if (code < 0x800) {
                    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                } else {
                    // Three-byte UTF-8 form: "_x20AC_" gives code 0x20AC and the bytes E2 82 AC.
                    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                }
                // Going on after the whole escape keeps its result from being decoded again:
                // "_x005F_x000D_" gives "_" for its first seven characters, then "x000D_" is
                // copied, so the text becomes the literal "_x000D_".
                i += 7;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    text = std::move(out);
}

// The size of a sheet: rows 1 to 1048576, columns A to XFD.
constexpr std::int64_t kSheetRows = 1'048'576;
// XFD is the last column: X gives 24, XF gives 24 * 26 + 6 = 630, and XFD gives 630 * 26 + 4 =
// 16,384.
constexpr std::int64_t kSheetColumns = 16'384;

// "C12" as column 2 and row 11 (both from 0); false when it is no reference
// or lies outside the sheet.
bool parseReference(std::string_view ref, std::int64_t& row, std::int64_t& column)
{
    std::size_t i = 0;
    std::int64_t col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        // The letters count in base 26 with A as 1, not 0, so that "A" and "AA" differ: "AA" is 1
        // * 26 + 1 = 27, which becomes column 26 when counted from 0.
        col = col * 26 + (ref[i] - 'A' + 1);
        // Checked after each letter, so a long run of letters ends here before col can overflow.
        if (col > kSheetColumns)
            return false;
        ++i;
    }
    // Letters alone or digits alone are no cell reference; the row number needs at least one
    // character after the letters.
    if (i == 0 || i == ref.size())
        return false;
    std::int64_t r = 0;
    const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    if (ec != std::errc() || end != ref.data() + ref.size() || r < 1 || r > kSheetRows)
        return false;
    // The outputs are set only on success, so a caller's values stay as they were when the
    // reference is refused.
    row = r - 1;
    column = col - 1;
    return true;
}

// A part path from a relation's target, relative to the folder of `base`.
std::string resolveTarget(std::string_view base, std::string_view target)
{
    // A target that starts with "/" counts from the root of the package; the names in the zip have
    // no leading slash, so it is dropped and `base` plays no part.
    if (!target.empty() && target.front() == '/')
        return std::string(target.substr(1));
    // The folder keeps its slash: "xl/workbook.xml" gives "xl/", so the target
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml". A base without a slash gives an
    // empty folder.
    std::string folder(base.substr(0, base.rfind('/') == std::string_view::npos ? 0 : base.rfind('/') + 1));
    std::string path = folder + std::string(target);
    // Fold "../" and "./" steps.
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The last step ends at the end of the path: slash is then path.size(), and start passes it,
    // which ends the loop.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(start, slash - start);
        // A ".." removes the step before it, so "xl/../docs/a.xml" becomes "docs/a.xml". At the
        // root there is nothing to remove and the step is dropped.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : "/") + part;
    return out;
}

// The relations part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string relationsOf(std::string_view part)
{
    // For a part at the root of the package the folder is empty and "_rels/" comes first:
    // "book.xml" gives "_rels/book.xml.rels".
    const std::size_t slash = part.rfind('/');
    if (slash == std::string_view::npos)
        return "_rels/" + std::string(part) + ".rels";
    return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

// One link from a part to another. The target is kept as written; resolveTarget makes it a part
// path, since that needs the part the relation belongs to.
struct Relation {
    std::string id;
    std::string type;
    std::string target;
};

// Serves both the package's own relations and those of the workbook; XlsxSheet::load uses a new
// one for each, so the two lists do not mix.
class RelationsHandler : public SaxHandler {
public:
    std::vector<Relation> relations;
    void startElement(std::string_view name, const SaxAttributes& a) override
    {
        if (localName(name) == "Relationship")
            relations.push_back({ std::string(attribute(a, "Id")), std::string(attribute(a, "Type")),
                std::string(attribute(a, "Target")) });
    }
    void endElement(std::string_view) override { }
    void characters(std::string_view) override { }
};

// Takes two things from the workbook part: which day its date numbers count from, and the relation
// id of its first sheet.
class WorkbookHandler : public SaxHandler {
public:
    bool date1904 = false;
    bool haveSheet = false;
    std::string firstSheetRelation;
    void startElement(std::string_view name, const SaxAttributes& a) override
    {
        const std::string_view local = localName(name);
        if (local == "workbookPr") {
            const std::string_view v = attribute(a, "date1904");
            date1904 = v == "1" || v == "true";
        } else if (local == "sheet" && !haveSheet) {
            // Later <sheet> elements are passed over, so the first in document order counts. The
            // id is only a key; load looks it up in the workbook's relations to find the part.
            haveSheet = true;
            // The local name "id" matches the prefixed relation id, not the separate attribute
            // "sheetId", whose local name differs.
            firstSheetRelation = attribute(a, "id");
        }
    }
    void endElement(std::string_view) override { }
    void characters(std::string_view) override { }
};

// Decides for each cell format whether it shows a date, since a date cell in the sheet is an
// ordinary number that only its style tells apart.
class StylesHandler : public SaxHandler {
public:
    std::vector<bool> dateStyles; // per cell format (xf) index
    void startElement(std::string_view name, const SaxAttributes& a) override
    {
        const std::string_view local = localName(name);
        if (local == "numFmt") {
            int id = 0;
            const std::string_view v = attribute(a, "numFmtId");
            (void)std::from_chars(v.data(), v.data() + v.size(), id);
            // Custom formats are kept in two lists, so that isDate can tell an id declared with a
            // code that is no date from an id not declared at all.
            if (isDateFormatCode(attribute(a, "formatCode")))
                m_dateCodes.push_back(id);
            else
                m_otherCodes.push_back(id);
        } else if (local == "cellXfs") {
            m_inCellXfs = true;
        } else if (local == "xf" && m_inCellXfs) {
            // An absent or unreadable number format id stays 0, the general format.
            int id = 0;
            const std::string_view v = attribute(a, "numFmtId");
            (void)std::from_chars(v.data(), v.data() + v.size(), id);
            // The format is judged here and not at the end, so it relies on the <numFmt> elements
            // coming before <cellXfs>, as the standard orders them. A cell's style attribute is an
            // index into this list, hence the <xf> elements outside <cellXfs> must not be added.
            dateStyles.push_back(isDate(id));
        }
    }
    void endElement(std::string_view name) override
    {
        if (localName(name) == "cellXfs")
            m_inCellXfs = false;
    }
    void characters(std::string_view) override { }

private:
    bool isDate(int id) const
    {
        // A code the workbook itself declares goes before the built-in meaning of the same id;
        // isDateFormatId is asked only about ids that were not declared.
        if (std::find(m_dateCodes.begin(), m_dateCodes.end(), id) != m_dateCodes.end())
            return true;
        if (std::find(m_otherCodes.begin(), m_otherCodes.end(), id) != m_otherCodes.end())
            return false;
        return isDateFormatId(id);
    }
    std::vector<int> m_dateCodes;
    std::vector<int> m_otherCodes;
    bool m_inCellXfs = false;
};

// Shared strings: the texts of <t> in each <si>, phonetic runs left out.
class SharedStringsHandler : public SaxHandler {
public:
    // The texts lie end to end, and ends[i] is where text i stops. "ab" and "c" give bytes "abc"
    // and ends 2 and 3, so at(1) takes one byte from offset 2. This spares a separate string
    // object for each text.
    std::string bytes;
    std::vector<std::size_t> ends;
    // The strings whose text passed kCellTextLimit, kept empty; a cell that
    // uses one is refused.
    std::vector<std::size_t> tooLarge;
    std::size_t longest = 0; // bytes of the longest string
    void startElement(std::string_view name, const SaxAttributes&) override
    {
        const std::string_view local = localName(name);
        if (local == "si") {
            m_item.clear();
            m_itemTooLarge = false;
        } else if (local == "rPh") {
            // A depth that </rPh> lowers again; a <t> met while it is above 0 is phonetic help and
            // would otherwise be mixed into the cell's text.
            ++m_phonetic;
        } else if (local == "t" && m_phonetic == 0) {
            m_inText = true;
        }
    }
    void endElement(std::string_view name) override
    {
        const std::string_view local = localName(name);
        if (local == "si") {
            // Its index is ends.size() before the push below. The indexes are added in rising
            // order, which the binary search in isTooLarge depends on.
            if (m_itemTooLarge)
                tooLarge.push_back(ends.size());
            else
                decodeEscapes(m_item);
            bytes += m_item;
            // A text that is empty or too large still gets its entry; without it the indexes of
            // the later texts would shift and cells would show the wrong text.
            ends.push_back(bytes.size());
            longest = std::max(longest, m_item.size());
        } else if (local == "rPh") {
            --m_phonetic;
        } else if (local == "t") {
            m_inText = false;
        }
    }
    void characters(std::string_view text) override
    {
        if (!m_inText || m_itemTooLarge)
            return;
        // Checked before appending, so that m_item does not grow past the limit. The pieces come
        // from several calls and, in a text with mixed formatting, from several <t> elements;
        // together they count as one text.
        if (m_item.size() + text.size() > kCellTextLimit) {
            m_itemTooLarge = true;
            // The swap frees the memory at once, where clear() would keep it. The item then stays
            // empty until the next <si>.
            std::string().swap(m_item);
            return;
        }
        m_item.append(text);
    }
    bool isTooLarge(std::size_t i) const { return std::binary_search(tooLarge.begin(), tooLarge.end(), i); }
    std::string_view at(std::size_t i) const
    {
        // `i` must be below ends.size(); endCell checks it first. The view points into `bytes`, so
        // it holds as long as no more strings are parsed.
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }

private:
    std::string m_item;
    int m_phonetic = 0;
    bool m_inText = false;
    bool m_itemTooLarge = false;
};

// Owns the open zip archive. open() must have succeeded before the other methods that use m_zip
// are called; a part can be parsed more than once, as each parse opens the entry anew from its
// start.
class Package {
public:
    explicit Package(fs::path file)
        : m_file(std::move(file))
    {
    }
    ~Package()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    Status open()
    {
        int code = 0;
        m_zip = zip_open(m_file.c_str(), ZIP_RDONLY, &code);
        if (!m_zip) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            // Copied into a string before zip_error_fini releases the error's own text.
            std::string reason = zip_error_strerror(&error);
            zip_error_fini(&error);
            return Error::make(ErrorKind::Format,
                "Het bestand is geen leesbare Excel-werkmap (.xlsx): " + m_file.string() + " (" + reason + ")",
                m_file.string());
        }
        return {};
    }

    bool has(const std::string& part) const { return zip_name_locate(m_zip, part.c_str(), 0) >= 0; }

    // The unpacked size of a part; 0 when unknown.
    std::uint64_t size(const std::string& part) const
    {
        // libzip marks which fields it could fill in; without the size flag the number means
        // nothing and 0 is returned, which countTexts takes as unknown.
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(m_zip, part.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return 0;
        return stat.size;
    }

    // Parses a part in chunks through `handler`.
    Status parse(const std::string& part, SaxHandler& handler, SaxReader* reader = nullptr)
    {
        const zip_int64_t index = zip_name_locate(m_zip, part.c_str(), 0);
        if (index < 0)
            return damaged(part, "het onderdeel ontbreekt");
        zip_file_t* entry = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (!entry)
            return damaged(part, zip_error_strerror(zip_get_error(m_zip)));
        SaxReader own(handler);
        SaxReader& sax = reader ? *reader : own;
        std::vector<char> buffer(kChunk);
        Status status;
        for (;;) {
            const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
            if (got < 0) {
                status = damaged(part, zip_error_strerror(zip_file_get_error(entry)));
                break;
            }
            // The read that returns 0 bytes is fed as well, marked as the last piece, so the
            // parser can report a document that breaks off.
            status = sax.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), got == 0);
            if (!status.ok()) {
                // A stop asked for by a handler comes back as Cancelled and is passed on
                // untouched, so the caller can tell it from damage. Other failures get the file
                // and part names.
                if (status.error().kind != ErrorKind::Cancelled) {
                    Error error = status.error();
                    error.message
                        = "Het onderdeel " + part + " van " + m_file.string() + " is beschadigd: " + error.message;
                    error.kind = ErrorKind::Format;
                    // With the file filled in, sheetError sees that the message already names the
                    // part and does not wrap it a second time.
                    error.file = m_file.string();
                    error.field = part;
                    status = error;
                }
                break;
            }
            if (got == 0)
                break;
        }
        // The loop is left by break on success and on failure alike, so the entry is closed here
        // on each path.
        zip_fclose(entry);
        return status;
    }

    Error damaged(const std::string& part, std::string_view reason) const
    {
        Error error = Error::make(ErrorKind::Format,
            "Het onderdeel " + part + " van " + m_file.string() + " is beschadigd: " + std::string(reason),
            m_file.string());
        error.field = part;
        return error;
    }

    const fs::path& file() const { return m_file; }

private:
    fs::path m_file;
    zip_t* m_zip = nullptr;
};

// Streams the rows of the sheet part.
class SheetHandler : public SaxHandler {
public:
    SheetHandler(const SharedStringsHandler& strings, const std::vector<bool>& dateStyles, bool date1904)
        : m_strings(strings)
        , m_dateStyles(dateStyles)
        , m_date1904(date1904)
    {
    }

    // Reading mode: rows go to `visit`; with a range, a cell outside it stops
    // the reading with kOutsideRange.
    const RowVisitor* visit = nullptr;
    // Half-open, like the range itself: a cell in lastRow or lastColumn already lies outside. Null
    // means no check, as after a full scan.
    const UsedRange* range = nullptr;
    // Counting mode (visit null): only the cells' text bytes are summed
    // against kSheetTextBudget.
    bool countTexts = false;
    // Must be the reader that feeds this handler. Without it fail() still records the error but
    // cannot stop the parse.
    SaxReader* reader = nullptr;
    // The first failure of this handler. Callers look at it before the result of parse(), which
    // after a stop only tells that the reading was cancelled.
    Status status;

    // Scanning mode (visit null): the used range and the dimension.
    UsedRange scanned;
    std::string dimension;

    void startElement(std::string_view name, const SaxAttributes& a) override
    {
        const std::string_view local = localName(name);
        if (local == "c") {
            startCell(a);
        } else if (local == "v") {
            m_inValue = true;
        } else if (local == "t" && m_inInline) {
            m_inValue = true;
        } else if (local == "is") {
            m_inInline = true;
        } else if (local == "row") {
            const std::string_view r = attribute(a, "r");
            std::int64_t row = 0;
            const auto [end, ec] = std::from_chars(r.data(), r.data() + r.size(), row);
            if (r.empty()) {
                // A row without a number follows the one before it. m_row counts from 0 and `row`
                // from 1, so after row 5 (m_row 4) it is 6; at the start m_row is -1 and it is 1.
                row = m_row + 2;
            } else if (ec != std::errc() || end != r.data() + r.size()) {
                // A number that cannot be read in full, such as "12x", becomes 0 so that the range
                // check below refuses it.
                row = 0;
            }
            if (row < 1 || row > kSheetRows) {
                fail(outsideSheet("rij " + std::string(r.empty() ? std::to_string(row) : r)));
                return;
            }
            m_row = row - 1;
            // Before the first column, so that a first cell without a reference lands in column 0.
            m_column = -1;
            m_cells.clear();
            m_texts.clear();
        } else if (local == "dimension") {
            dimension = attribute(a, "ref");
        }
    }

    void endElement(std::string_view name) override
    {
        const std::string_view local = localName(name);
        if (local == "c") {
            endCell();
        } else if (local == "v" || local == "t") {
            m_inValue = false;
        } else if (local == "is") {
            m_inInline = false;
        } else if (local == "row") {
            endRow();
        }
    }

    void characters(std::string_view text) override
    {
        // Text outside <v> and an inline <t> is skipped; that leaves out a formula in <f>, of
        // which the stored result in <v> is read.
        if (!m_inCell || !m_inValue)
            return;
        if (m_value.size() + text.size() > kCellTextLimit) {
            // With m_inCell cleared, further text of this cell is dropped and endCell passes over
            // it, should events still arrive after the stop.
            m_inCell = false;
            std::string().swap(m_value);
            fail(cellTooLarge(m_row, m_column));
            return;
        }
        m_value.append(text);
    }

private:
    void startCell(const SaxAttributes& a)
    {
        m_inCell = true;
        m_value.clear();
        // Defaults for a cell without a reference: the column after the previous cell. From a
        // reference only the column is kept; the cell stays in the row of its <row> element.
        std::int64_t row = m_row;
        std::int64_t column = m_column + 1;
        const std::string_view ref = attribute(a, "r");
        if (!ref.empty() && !parseReference(ref, row, column)) {
            fail(outsideSheet("cel " + std::string(ref)));
            return;
        }
        // A reference was already checked by parseReference, so this catches cells without one
        // that run on past the last column.
        if (column >= kSheetColumns) {
            fail(outsideSheet("een cel na kolom XFD in rij " + std::to_string(row + 1)));
            return;
        }
        m_column = column;
        const std::string_view type = attribute(a, "t");
        m_type = type.empty()     ? 'n'
            : type == "s"         ? 's'
            : type == "str"       ? 'f'
            : type == "inlineStr" ? 'i'
            : type == "b"         ? 'b'
            : type == "e"         ? 'e'
            : type == "d"         ? 'd'
                                  : 'n';
        const std::string_view style = attribute(a, "s");
        std::size_t s = 0;
        m_dateStyle = false;
        if (!style.empty()) {
            const auto [end, ec] = std::from_chars(style.data(), style.data() + style.size(), s);
            // A style index that is unreadable or beyond the list, as when the workbook has no
            // styles part, leaves the cell a plain number.
            m_dateStyle = ec == std::errc() && s < m_dateStyles.size() && m_dateStyles[s];
        }
    }

    void endCell()
    {
        if (!m_inCell)
            return; // a cell refused at its start
        m_inCell = false;
        // While scanning, a cell widens the range by being present, also when it is empty; its
        // value is not looked at.
        if (!visit && !countTexts) {
            scanned.widenTo(m_row, m_column);
            return;
        }
        // The declared dimension may be too small. Such a cell ends the reading, so no row with a
        // cell outside the range is handed over.
        if (visit && range
            && (m_row < range->firstRow || m_row >= range->lastRow || m_column < range->firstColumn
                || m_column >= range->lastColumn)) {
            fail(outsideRange());
            return;
        }
        Cell cell;
        cell.column = m_column;
        // The largest size_t marks a cell with no text in m_texts; its text, if it has one, lies
        // in the shared strings.
        std::size_t textIndex = static_cast<std::size_t>(-1);
        switch (m_type) {
        case 's': {
            std::size_t index = 0;
            // The value of this type is an index into the shared strings. One beyond the list
            // leaves the text as a new Cell has it, and the cell still counts as text.
            const auto [end, ec] = std::from_chars(m_value.data(), m_value.data() + m_value.size(), index);
            cell.kind = CellKind::Text;
            if (ec == std::errc() && m_strings.isTooLarge(index)) {
                fail(cellTooLarge(m_row, m_column, "gedeelde tekst " + std::to_string(index)));
                return;
            }
            if (ec == std::errc() && index < m_strings.ends.size())
                cell.text = m_strings.at(index);
            break;
        }
        case 'f':
        case 'i':
            decodeEscapes(m_value);
            cell.kind = CellKind::Text;
            textIndex = storeText(m_value);
            break;
        case 'b':
            cell.kind = CellKind::Boolean;
            cell.number = m_value == "1" ? 1 : 0;
            break;
        case 'e':
            cell.kind = CellKind::Error;
            break;
        case 'd':
            cell.kind = CellKind::Text;
            textIndex = storeText(m_value);
            break;
        default:
            if (m_value.empty()) {
                cell.kind = CellKind::Blank;
            } else {
                // from_chars ignores the locale, so the point in "1.5" is read as the decimal sign
                // on any system.
                const auto [end, ec] = std::from_chars(m_value.data(), m_value.data() + m_value.size(), cell.number);
                if (ec != std::errc()) {
                    cell.kind = CellKind::Text; // a number that is none: its text
                    textIndex = storeText(m_value);
                } else {
                    cell.kind = CellKind::Number;
                    cell.isDate = m_dateStyle;
                    if (m_dateStyle)
                        cell.hasDate = serialDate(cell.number, m_date1904, cell.date);
                }
            }
            break;
        }
        // A shared text counts again for each cell that uses it, so a short sheet part can stand
        // for a great deal of text. In counting mode storeText returns 0 and not the marker, so
        // own texts are still counted by m_value.
        m_textBytes += textIndex == static_cast<std::size_t>(-1) ? cell.text.size() : m_value.size();
        if (m_textBytes > kSheetTextBudget) {
            fail(sheetTextTooLarge(m_row, m_column));
            return;
        }
        if (!visit)
            return;
        // m_cells and m_textOf grow together; entry i of one belongs to entry i of the other until
        // endRow empties both.
        m_cells.push_back(cell);
        m_textOf.push_back(textIndex);
    }

    std::size_t storeText(const std::string& text)
    {
        if (!visit)
            return 0;
        // The index is returned rather than the text itself, because a growing m_texts moves its
        // strings; the index stays right.
        m_texts.push_back(text);
        return m_texts.size() - 1;
    }

    void endRow()
    {
        // A row without cells is not handed over, so the visitor can see gaps in the row numbers.
        // After a failure the unfinished row is dropped.
        if (!visit || m_cells.empty() || !status.ok())
            return;
        // The row is complete and m_texts no longer grows, so the cells can now be given their
        // texts. This comes before the sort, as m_textOf follows the order in which the cells were
        // read.
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            if (m_textOf[i] != static_cast<std::size_t>(-1))
                m_cells[i].text = m_texts[m_textOf[i]];
        }
        std::sort(m_cells.begin(), m_cells.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
        // The cells are cleared right after the call, so the visitor must take what it needs from
        // them during it.
        Status s = (*visit)(m_row, m_cells);
        m_cells.clear();
        m_textOf.clear();
        m_texts.clear();
        if (!s.ok())
            fail(s.error());
    }

    void fail(Error error)
    {
        // Later failures do not replace the first, which is the one the caller should see.
        if (status.ok())
            status = std::move(error);
        if (reader)
            reader->stop();
    }

    const SharedStringsHandler& m_strings;
    const std::vector<bool>& m_dateStyles;
    bool m_date1904;
    std::int64_t m_row = -1;
    std::int64_t m_column = -1;
    bool m_inCell = false;
    bool m_inValue = false;
    bool m_inInline = false;
    bool m_dateStyle = false;
    char m_type = 'n';
    std::string m_value;
    std::vector<Cell> m_cells;
    std::vector<std::size_t> m_textOf;
    std::vector<std::string> m_texts;
    std::uint64_t m_textBytes = 0; // the text bytes of the cells so far
};

bool rangeFromDimension(std::string_view ref, UsedRange& range)
{
    const std::size_t colon = ref.find(':');
    if (colon == std::string_view::npos)
        return false; // a single cell ("A1") is what many writers put for any sheet
    std::int64_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!parseReference(ref.substr(0, colon), r1, c1) || !parseReference(ref.substr(colon + 1), r2, c2))
        return false;
    // The corners may come in either order, and the last row and column are made exclusive:
    // "B2:D10" gives rows 1 up to 10 and columns 1 up to 4, counted from 0.
    range = { std::min(r1, r2), std::min(c1, c2), std::max(r1, r2) + 1, std::max(c1, c2) + 1, false };
    return true;
}

// load() must succeed first: it finds the sheet part and reads the styles and shared strings that
// the later passes use. usedRange decides whether readRows checks a declared range, and each pass
// over the sheet uses a new SheetHandler.
class XlsxSheet : public FirstSheet {
public:
    explicit XlsxSheet(fs::path file)
        : m_package(std::move(file))
    {
    }

    Status load()
    {
        if (Status s = m_package.open(); !s.ok())
            return s;
        const std::string name = m_package.file().string();
        RelationsHandler root;
        if (!m_package.has("_rels/.rels"))
            return m_package.damaged("_rels/.rels", "het onderdeel ontbreekt");
        if (Status s = m_package.parse("_rels/.rels", root); !s.ok())
            return s;
        std::string workbook;
        for (const Relation& r : root.relations) {
            // Compared by its ending, since the address before it differs between the two variants
            // of the standard.
            if (r.type.ends_with("/officeDocument"))
                workbook = resolveTarget("", r.target);
        }
        if (workbook.empty())
            return m_package.damaged("_rels/.rels", "de werkmap wordt niet genoemd");
        WorkbookHandler book;
        if (Status s = m_package.parse(workbook, book); !s.ok())
            return s;
        m_date1904 = book.date1904;
        if (!book.haveSheet)
            return Error::make(ErrorKind::Format, "De werkmap heeft geen werkblad: " + name, name);
        RelationsHandler bookRelations;
        const std::string relationsPart = relationsOf(workbook);
        if (Status s = m_package.parse(relationsPart, bookRelations); !s.ok())
            return s;
        std::string stylesPart;
        std::string stringsPart;
        for (const Relation& r : bookRelations.relations) {
            // The sheet is found by its id, the other two parts by their type, because the
            // workbook part gives an id only for its sheets here.
            if (r.id == book.firstSheetRelation)
                m_sheetPart = resolveTarget(workbook, r.target);
            else if (r.type.ends_with("/styles"))
                stylesPart = resolveTarget(workbook, r.target);
            else if (r.type.ends_with("/sharedStrings"))
                stringsPart = resolveTarget(workbook, r.target);
        }
        if (m_sheetPart.empty())
            return m_package.damaged(relationsPart, "het eerste werkblad wordt niet genoemd");
        if (!stylesPart.empty()) {
            StylesHandler styles;
            if (Status s = m_package.parse(stylesPart, styles); !s.ok())
                return s;
            m_dateStyles = std::move(styles.dateStyles);
        }
        // Workbooks without shared strings are accepted, also when the relation names a part that
        // is not in the package; m_strings then stays empty.
        if (!stringsPart.empty() && m_package.has(stringsPart)) {
            if (Status s = m_package.parse(stringsPart, m_strings); !s.ok())
                return s;
        }
        return {};
    }

    Result<UsedRange> usedRange(bool scanWholeSheet) override
    {
        if (scanWholeSheet)
            return scan();
        // The dimension the sheet declares, read from its start; the whole sheet
        // is scanned when it has none.
        SheetHandler head(m_strings, m_dateStyles, m_date1904);
        // The handler is wrapped so that it receives the elements before the rows and the parse
        // ends there, which spares inflating a large sheet for one attribute.
        DimensionStop stop(head);
        SaxReader reader(stop);
        stop.reader = &reader;
        Status s = m_package.parse(m_sheetPart, stop, &reader);
        // Cancelled is the expected outcome here: DimensionStop halted the parse at the rows.
        if (!s.ok() && s.error().kind != ErrorKind::Cancelled)
            return s.error();
        UsedRange range;
        if (rangeFromDimension(head.dimension, range)) {
            // From now on readRows holds the cells to this range, since it is the sheet's own
            // claim and no cell has been seen yet.
            m_declared = true;
            m_range = range;
            return range;
        }
        return scan();
    }

    Result<UsedRange> scan()
    {
        // A scanned range comes from the cells themselves, so readRows needs no check against it;
        // this also drops a range declared in an earlier call.
        m_declared = false;
        SheetHandler scanner(m_strings, m_dateStyles, m_date1904);
        SaxReader reader(scanner);
        scanner.reader = &reader;
        Status s = m_package.parse(m_sheetPart, scanner, &reader);
        // The handler's own error goes first: after fail() stops the reader, `s` does not hold the
        // reason.
        if (!scanner.status.ok())
            return sheetError(scanner.status.error());
        if (!s.ok())
            return s.error();
        return scanner.scanned;
    }

    Status readRows(const RowVisitor& visit) override
    {
        // Runs before the visitor is called, so that a sheet with too much text fails before the
        // caller has handled part of its rows.
        if (Status counted = countTexts(); !counted.ok())
            return counted;
        SheetHandler handler(m_strings, m_dateStyles, m_date1904);
        SaxReader reader(handler);
        handler.visit = &visit;
        handler.reader = &reader;
        if (m_declared)
            handler.range = &m_range;
        Status s = m_package.parse(m_sheetPart, handler, &reader);
        if (!handler.status.ok())
            return sheetError(handler.status.error());
        return s;
    }

private:
    // Where the cells' references to shared strings could pass the sheet's
    // text budget (at most one cell per 16 bytes of the part), a first pass
    // sums their texts without keeping any: such a book is refused before a
    // row is handed over.
    Status countTexts()
    {
        if (m_counted)
            return {};
        // Done once per workbook. A later readRows skips the extra pass, while endCell still adds
        // up the texts and keeps to the budget.
        m_counted = true;
        const std::uint64_t part = m_package.size(m_sheetPart);
        // An unknown size gives the largest possible number of references, so the test below fails
        // and the texts are counted.
        const std::uint64_t references = part == 0 ? UINT64_MAX : part / 16 + 1;
        // Worst case: the part's own bytes plus the longest shared text in each possible cell. A
        // part of 1,600 bytes has at most 101 references; with a longest text of 50 bytes that is
        // 5,050 bytes more. Dividing the remaining budget avoids a product that could overflow,
        // and the first comparison keeps the subtraction from going below 0.
        if (m_strings.longest == 0
            || (part < kSheetTextBudget && references <= (kSheetTextBudget - part) / m_strings.longest))
            return {};
        SheetHandler counter(m_strings, m_dateStyles, m_date1904);
        SaxReader reader(counter);
        counter.countTexts = true;
        counter.reader = &reader;
        Status s = m_package.parse(m_sheetPart, counter, &reader);
        if (!counter.status.ok())
            return sheetError(counter.status.error());
        return s;
    }

    // A fault of the sheet part named with its file and part; other failures
    // (the visitor's, kOutsideRange) as they are.
    Error sheetError(Error error) const
    {
        if (error.code == kCellTooLarge || error.code == kSheetTooLarge) {
            error.message = m_package.file().string() + ": " + error.message;
            error.file = m_package.file().string();
            return error;
        }
        // An error that names a file was already worded by Package::parse, and kOutsideRange says
        // nothing about damage, so neither is wrapped.
        if (error.kind == ErrorKind::Format && error.code != kOutsideRange && error.file.empty()) {
            error = m_package.damaged(m_sheetPart, error.message);
        }
        return error;
    }

    // Stops the reading at <sheetData>: the dimension comes before it.
    class DimensionStop : public SaxHandler {
    public:
        explicit DimensionStop(SheetHandler& head)
            : m_head(head)
        {
        }
        SaxReader* reader = nullptr;
        void startElement(std::string_view name, const SaxAttributes& a) override
        {
            // The rows themselves are not passed on to the wrapped handler, which therefore
            // gathers no cells.
            if (localName(name) == "sheetData") {
                if (reader)
                    reader->stop();
                return;
            }
            m_head.startElement(name, a);
        }
        void endElement(std::string_view) override { }
        void characters(std::string_view) override { }

    private:
        SheetHandler& m_head;
    };

    Package m_package;
    bool m_date1904 = false;
    std::vector<bool> m_dateStyles;
    // The handlers keep a reference to this and to m_dateStyles, so neither may change while a
    // sheet is being parsed.
    SharedStringsHandler m_strings;
    std::string m_sheetPart;
    // True when m_range was taken from the sheet's dimension; m_range has no meaning for readRows
    // otherwise.
    bool m_declared = false;
    bool m_counted = false;
    UsedRange m_range;
};

} // namespace

Result<std::unique_ptr<FirstSheet>> openXlsxFirstSheet(const std::filesystem::path& file)
{
    auto sheet = std::make_unique<XlsxSheet>(file);
    // A sheet that cannot be loaded is destroyed here, which closes its archive; the caller gets
    // either an error or a sheet ready for usedRange and readRows.
    if (Status s = sheet->load(); !s.ok())
        return s.error();
    return std::unique_ptr<FirstSheet>(std::move(sheet));
}

} // namespace tallyrin::sheet
