#include "export/fec_flat_writer.h"

#include "core/amount_rule.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_run.h"
#include "export/export_values.h"
#include "export/xml_document.h"

namespace tallyrin::exports {

namespace {

constexpr std::string_view kHeader = "JournalCode|JournalLib|EcritureNum|EcritureDate|CompteNum|CompteLib|CompAuxNum|"
                                     "CompAuxLib|PieceRef|PieceDate|EcritureLib|Montant|Sens|EcritureLet|DateLet|"
                                     "ValidDate|Montantdevise|Idevise";

// Every line with the journal and ledger account of its own administration,
// empty where it has none.
constexpr std::string_view kJoin
    = " FROM Transactieregels LEFT JOIN Dagboek ON Transactieregels.jrnID = Dagboek.jrnID AND "
      "Transactieregels.companyIdent IS Dagboek.companyIdent AND Transactieregels.fiscalYear IS Dagboek.fiscalYear "
      "LEFT JOIN Grootboek ON Transactieregels.accID = Grootboek.accID AND Transactieregels.companyIdent IS "
      "Grootboek.companyIdent AND Transactieregels.fiscalYear IS Grootboek.fiscalYear";

constexpr std::string_view kSelect
    = "SELECT Transactieregels.jrnID, Dagboek.desc AS 'Dagboekomschr', Transactieregels.Trnr, Transactieregels.trDt, "
      "Transactieregels.accID, Grootboek.accDesc, Transactieregels.custSupID, Transactieregels.docRef, "
      "Transactieregels.effDate, Transactieregels.desc AS 'TRANOMSCHR', Transactieregels.amnt, "
      "Transactieregels.amntTp, Transactieregels.curAmnt, Transactieregels.curCode, "
      "(SELECT custSupName FROM Relaties WHERE Relaties.custSupID = Transactieregels.custSupID AND "
      "Relaties.companyIdent IS Transactieregels.companyIdent AND Relaties.fiscalYear IS Transactieregels.fiscalYear "
      "ORDER BY Relaties.rowid LIMIT 1) AS custSupName";

enum {
    cJrnID,
    cJournalDesc,
    cTrnr,
    cTrDt,
    cAccID,
    cAccDesc,
    cCustSupID,
    cDocRef,
    cEffDate,
    cDesc,
    cAmnt,
    cAmntTp,
    cCurAmnt,
    cCurCode,
    cCustSupName,
    cColumnCount
};

// The value with "|", CR and LF as blanks.
void appendField(std::string& out, std::string_view value)
{
    for (char c : value)
        out += (c == '|' || c == '\r' || c == '\n') ? ' ' : c;
}

// A date with every "-" removed.
void appendFecDate(std::string& out, std::string_view value)
{
    for (char c : value) {
        if (c != '-')
            out += (c == '|' || c == '\r' || c == '\n') ? ' ' : c;
    }
}

// The number with two decimals and a decimal comma.
void appendCommaAmount(std::string& out, double value)
{
    const std::size_t start = out.size();
    appendAmount(out, value);
    const std::size_t point = out.find('.', start);
    if (point != std::string::npos)
        out[point] = ',';
}

Status write(ExportRun& run)
{
    if (Status s = run.openDatabase(); !s)
        return s;
    auto total = run.storedLineCount();
    if (!total)
        return total.error();
    auto lines = run.prepare(fecFlatLineStatement());
    if (!lines)
        return lines.error();
    if (lines->columnCount() != cColumnCount)
        return Error::make(ErrorKind::Database, "De opvraag van de regels heeft niet de verwachte kolommen.");
    if (Status s = run.createDocument(XmlEncoding::Utf8); !s)
        return s;
    XmlDocument& doc = run.document();
    run.phase("HEAD");
    doc.line(kHeader);
    run.phase("TRAN", *total);
    std::string text;
    while (lines->step()) {
        const sqlite::Statement& row = *lines;
        text.clear();
        appendField(text, row.textView(cJrnID));
        text += '|';
        appendField(text, row.textView(cJournalDesc));
        text += '|';
        appendField(text, row.textView(cTrnr));
        text += '|';
        appendFecDate(text, row.textView(cTrDt));
        text += '|';
        appendField(text, row.textView(cAccID));
        text += '|';
        appendField(text, row.textView(cAccDesc));
        text += '|';
        appendField(text, row.textView(cCustSupID));
        text += '|';
        appendField(text, row.textView(cCustSupName));
        text += '|';
        appendField(text, row.textView(cDocRef));
        text += '|';
        appendFecDate(text, row.textView(cEffDate));
        text += '|';
        appendField(text, row.textView(cDesc));
        text += '|';
        // Montant is unsigned beside its Sens: a negative amount goes to the
        // other side, with the currency amount, so the signed amount stays.
        const double stored = row.isNull(cAmnt) ? 0.0 : row.real(cAmnt);
        const double foreign = row.isNull(cCurAmnt) ? 0.0 : row.real(cCurAmnt);
        const bool turned = stored < 0;
        appendCommaAmount(text, turned ? -stored : stored);
        text += '|';
        if (turned)
            text += core::unsignedAmount(stored, row.textView(cAmntTp)).debit ? "D" : "C";
        else
            appendField(text, row.textView(cAmntTp));
        text += "|||";
        appendFecDate(text, row.textView(cTrDt));
        text += '|';
        appendCommaAmount(text, turned ? -foreign : foreign);
        text += '|';
        appendField(text, row.textView(cCurCode));
        doc.line(text);
        run.advance();
        if (Status s = run.stopped(); !s)
            return s;
    }
    if (!lines->ok())
        return lines->error();
    run.settleTotal();
    return doc.status();
}

} // namespace

std::string fecFlatLineStatement()
{
    return std::string(kSelect) + std::string(kJoin) + " ORDER BY Transactieregels.rowid";
}

Status WriteFECflat(ROZazude& engine, JobContext& job)
{
    ExportRun run(engine, "96", job);
    return run.finish(write(run));
}

void registerFecFlatWriter()
{
    ROZazude::registerWriter("96",
        [](ROZazude& engine, const ROZazude::WriteRequest&, JobContext& job) { return WriteFECflat(engine, job); });
}

} // namespace tallyrin::exports
