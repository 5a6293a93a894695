/*
 * Cuts texts to the cell limit, counted in characters and not in bytes, and words the list of cut
 * cells for the error report. Cutting records nothing by itself: a cut cell reaches cutCellReport
 * only when it is passed to CutCells::add.
 */
#include "export/xlsx_text_limit.h"

#include "core/error_report.h"

namespace tallyrin::exports {

std::string_view cutToXlsxLimit(std::string_view text)
{
    if (text.size() <= kXlsxTextLimit)
        return text; // no more characters than bytes
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes belong to a character already counted, so a cut falls before a lead
        // byte and never splits a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // Reached only when one more character begins: a text of exactly 32,767 characters stays
        // whole, however many bytes it takes.
        if (characters == kXlsxTextLimit)
            return text.substr(0, i);
        ++characters;
    }
    return text;
}

void CutCells::add(CutCell cell)
{
    ++m_count;
    if (m_listed.size() < kListed)
        m_listed.push_back(std::move(cell));
}

std::vector<std::string> cutCellReport(const CutCells& cells)
{
    namespace rows = ErrorModule::rows;
    const std::string limit = std::to_string(kXlsxTextLimit);
    std::vector<std::string> out;
    out.emplace_back(rows::kWriteExcel);
    out.emplace_back();
    out.push_back("Een cel van een .xlsx-werkmap houdt ten hoogste " + limit
        + " tekens. Langere teksten zijn afgekapt op " + limit + " tekens in deze cellen:");
    for (const CutCell& c : cells.listed())
        out.push_back("Bestand : " + c.file + "   Blad : " + c.sheet + "   Rij : " + std::to_string(c.row)
            + "   Kolom : " + std::to_string(c.column) + " (" + c.columnName + ")");
    // With 103 cells added, 100 are listed and this gives 3.
    const std::int64_t more = cells.count() - static_cast<std::int64_t>(cells.listed().size());
    if (more > 0)
        out.push_back("En nog " + std::to_string(more) + " cel(len) met een afgekapte tekst.");
    out.emplace_back();
    out.emplace_back(rows::kDashes);
    return out;
}

} // namespace tallyrin::exports
