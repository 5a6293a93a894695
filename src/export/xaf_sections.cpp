// The XAF section writer's run: the header row, then each section family in
// turn, then the reports gathered on the way; and the steps the families share.

#include "export/xaf_section_writer.h"

namespace tallyrin::exports::xaf {

std::string joined(std::span<const std::string_view> names)
{
    std::string out;
    for (const std::string_view name : names) {
        if (!out.empty())
            out += ", ";
        out += name;
    }
    return out;
}

bool digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    if (text.size() < at + count)
        return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

XafSectionWriter::XafSectionWriter(ExportRun& run, const XafLayout& layout)
    : m_run(run)
    , m_layout(layout)
    , m_lDesc(kFirstLineColumn + (layout.settlementDate ? 1 : 0))
    , m_lFirstReference(m_lDesc + 3)
    , m_lVatID(m_lFirstReference + static_cast<int>(layout.referenceColumns.size()))
    , m_vatDetails { lNr }
{
    std::vector<std::string_view> general(std::begin(kHeaderColumns), std::end(kHeaderColumns));
    if (!layout.headerExtra.empty())
        general.push_back(layout.headerExtra);
    general.push_back(layout.companyIdent ? "companyIdent" : "Commercenr");
    general.insert(general.end(), { "companyName", "taxRegistrationCountry", "taxRegIdent" });
    if (!layout.companyIdent)
        general.push_back("companyIdent");
    m_generalColumns = std::move(general);
    for (std::size_t i = 0; i < layout.referenceElements.size(); ++i) {
        if (layout.referenceElements[i] == "qntity")
            m_quantityAt = static_cast<int>(i);
    }
}

Status XafSectionWriter::write()
{
    // The text amounts of the lines and their columns the format leaves out
    // are found in the pass over the lines instead of passes of their own:
    // the XAF 4.0 writer's instructions 3.96 to 3.69 G for 100,000 lines.
    if (Status s = m_run.openDatabase(true); !s)
        return s;
    m_run.setLengthLimits(m_layout.lengthLimits);
    auto general = m_run.prepare("SELECT * FROM Algemeen");
    if (!general)
        return general.error();
    auto generalColumns = ColumnIndex::of(*general, "Algemeen", m_generalColumns.data(), m_generalColumns.size());
    if (!generalColumns)
        return generalColumns.error();
    if (!general->step()) {
        if (!general->ok())
            return general->error();
        return Error::make(ErrorKind::Database, "De tabel Algemeen van de werkdatabase is leeg.");
    }

    if (Status s = m_run.createDocument(m_layout.encoding); !s)
        return s;
    m_doc = &m_run.document();
    m_run.phase("HEAD");
    for (const std::string& line : m_layout.prologue)
        m_doc->line(line);
    m_startDate = readDate(general->textView((*generalColumns)[gStartDate]));
    writeHeader(*general, *generalColumns);
    writeCompany(*general, *generalColumns);
    general = sqlite::Statement();

    for (Status (XafSectionWriter::*section)() : { &XafSectionWriter::writeCompanyAddresses,
             &XafSectionWriter::writeRelations, &XafSectionWriter::writeGeneralLedger, &XafSectionWriter::writeVatCodes,
             &XafSectionWriter::writePeriods, &XafSectionWriter::writeTransactions }) {
        if (Status s = (this->*section)(); !s)
            return s;
        if (Status s = m_run.stopped(); !s)
            return s;
    }
    warnCountries();
    if (m_amountsMade > 0)
        m_run.warnValue("Transactieregels", std::to_string(m_amountsMade) + " regels", "amnt", "",
            "leeg; als 0.00 geschreven (zonder zijde als C)");
    warnVatBlocks("Transactieregels", m_lineVatLacking);
    warnVatBlocks("Subadmregel", m_subledgerVatLacking);
    if (Status s = m_lineNotes.warnNotCarried(m_run, m_layout.notCarried, m_layout.name); !s)
        return s;
    m_run.reportCutTexts(m_layout.name);
    m_doc->close(1, "company");
    m_doc->line("</auditfile>");
    return m_doc->status();
}

// Rows the format has no place for, reported once with their count.
Status XafSectionWriter::warnRowsNotWritten(std::string_view table, std::string_view column, std::string_view what)
{
    auto count = m_run.count("SELECT count(*) FROM " + std::string(table));
    if (!count)
        return count.error();
    if (*count > 0)
        m_run.warnValue(table, "", column, std::to_string(*count) + " rijen",
            std::string(what) + " kent " + std::string(m_layout.name) + " niet; niet geschreven");
    return Status::success();
}

// A count past the highest the schema's type takes is written all the
// same, and reported once per table: `value` names the count.
void XafSectionWriter::warnCount(std::string_view table, const std::string& value)
{
    const std::string limit = std::to_string(m_layout.countMax);
    m_run.warnValue(table, "", "linesCount", value,
        "hoger dan " + limit + "; alle regels geschreven, maar een strikte controle tegen het "
            + std::string(m_layout.countSchema) + "-schema, dat ten hoogste " + limit
            + " telt, kan dit aantal weigeren");
}

// What the vat blocks lacked: one warning per VAT code and kind, with the
// number of blocks.
void XafSectionWriter::warnVatBlocks(std::string_view table, const VatBlocksLacking& lacking)
{
    const std::string name(m_layout.name);
    for (const auto& [code, blocks] : lacking.amount)
        m_run.warnValue(table, std::to_string(blocks) + " regels", "vatID", code,
            "BTW-code zonder BTW-bedrag; het BTW-blok is niet geschreven (" + name + " vraagt een bedrag)");
    for (const auto& [code, blocks] : lacking.percentage)
        m_run.warnValue(table, std::to_string(blocks) + " regels", "vatID", code,
            "BTW-code met bedrag zonder BTW-percentage; het percentage als 0.00 geschreven");
    for (const auto& [code, blocks] : lacking.side)
        m_run.warnValue(table, std::to_string(blocks) + " regels", "vatID", code,
            "BTW-bedrag zonder D of C; als C (credit) geschreven");
}

} // namespace tallyrin::exports::xaf

namespace tallyrin::exports {

Status writeXaf(ExportRun& run, const XafLayout& layout)
{
    xaf::XafSectionWriter writer(run, layout);
    return writer.write();
}

Status writeXafFile(ROZazude& engine, std::string_view code, const XafLayout& layout, JobContext& job)
{
    ExportRun run(engine, code, job);
    return run.finish(writeXaf(run, layout));
}

} // namespace tallyrin::exports
