/*
 * Writes a small workbook of two sheets as a zip archive, part by part, for tests that read xlsx
 * files. The caller supplies the inner XML of the first sheet, the styles and the shared strings,
 * while the second sheet and the links between the parts are fixed. The supplied pieces are
 * inserted as they stand, so they must already be well-formed, escaped XML. Once a part fails,
 * `ok` stays false and the remaining parts and the close are skipped.
 */
#include "support/xlsx_package.h"

#include "platform/zip_writer.h"

namespace tallyrin::testing {

bool writeXlsxPackage(const std::filesystem::path& file, const XlsxParts& parts)
{
    auto zip = zip::ZipWriter::create(file);
    if (!zip)
        return false;
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    bool ok = zip->addText("[Content_Types].xml",
                     "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                     "content-types\"/>")
                  .ok();
    ok = ok
        && zip->addText("_rels/.rels",
                  "<?xml version=\"1.0\"?><Relationships "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                  "Type=\""
                      + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")
               .ok();
    // The sheets are tied to their files only by relationship id: "Eerste" is rId7 and "Tweede" is
    // rId8.
    ok = ok
        && zip->addText("xl/workbook.xml",
                  "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel + "\"><workbookPr"
                      + (parts.date1904 ? " date1904=\"1\"" : "")
                      + "/><sheets><sheet name=\"Eerste\" sheetId=\"1\" r:id=\"rId7\"/><sheet name=\"Tweede\" "
                        "sheetId=\"2\" r:id=\"rId8\"/></sheets></workbook>")
               .ok();
    // The relationships stand in another order than the sheets, rId8 before rId7, so a reader that
    // goes by position gets the wrong sheet. One target is relative to xl and the other starts at
    // the package root; both forms have to be resolved.
    std::string relations = "<?xml version=\"1.0\"?><Relationships "
                            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId8\" Type=\""
        + rel + "/worksheet\" Target=\"worksheets/sheet2.xml\"/><Relationship Id=\"rId7\" Type=\"" + rel
        + "/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/><Relationship Id=\"rId3\" Type=\"" + rel
        + "/styles\" Target=\"styles.xml\"/>";
    // Without shared strings both this relationship and the part itself are left out, so neither
    // refers to something absent.
    if (!parts.sharedStrings.empty())
        relations += "<Relationship Id=\"rId4\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    relations += "</Relationships>";
    ok = ok && zip->addText("xl/_rels/workbook.xml.rels", relations).ok();
    // The fixed xf under cellStyleXfs comes before those of the caller. A cell's style index
    // counts within cellXfs only, so a reader that counts all xf elements would be one off.
    ok = ok
        && zip->addText("xl/styles.xml",
                  "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + ns + "\"><numFmts>" + parts.numberFormats
                      + "</numFmts><cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>" + parts.cellFormats
                      + "</cellXfs></styleSheet>")
               .ok();
    if (!parts.sharedStrings.empty())
        ok = ok
            && zip->addText("xl/sharedStrings.xml",
                      "<?xml version=\"1.0\"?><sst xmlns=\"" + ns + "\">" + parts.sharedStrings + "</sst>")
                   .ok();
    // An empty value leaves the element out altogether, instead of writing an empty reference.
    const std::string dimension = parts.dimension.empty() ? "" : "<dimension ref=\"" + parts.dimension + "\"/>";
    ok = ok
        && zip->addText("xl/worksheets/sheet1.xml",
                  "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns + "\">" + dimension + "<sheetData>"
                      + parts.sheetData + "</sheetData></worksheet>")
               .ok();
    // Its one cell holds its text inline, so this sheet reads the same with or without shared
    // strings.
    ok = ok
        && zip->addText("xl/worksheets/sheet2.xml",
                  "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns
                      + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>tweede "
                        "blad</t></is></c></row></sheetData></worksheet>")
               .ok();
    // A zip archive ends with its directory, so the package counts as written only when the close
    // succeeds too.
    return ok && zip->close().ok();
}

} // namespace tallyrin::testing
