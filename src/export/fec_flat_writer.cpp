#include "export/fec_flat_writer.h"

#include "core/amount_rule.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_run.h"
#include "export/export_values.h"
#include "export/line_pass_notes.h"
#include "export/made_keys.h"
#include "export/xml_document.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <map>

namespace tallyrin::exports {

namespace {
// Names of this writer alone, apart from those of the writers it is built with.
namespace fec_flat_writer {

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

// The transaction numbers that more than one journal uses.
#define REPEATED_NUMBERS                                                                                               \
    "SELECT coalesce(Trnr, '') FROM Transactieregels GROUP BY coalesce(Trnr, '') "                                     \
    "HAVING count(DISTINCT coalesce(jrnID, '')) > 1"

constexpr std::string_view kSelect
    = "SELECT Transactieregels.jrnID, Dagboek.desc AS 'Dagboekomschr', Transactieregels.Trnr, Transactieregels.trDt, "
      "Transactieregels.accID, Grootboek.accDesc, Transactieregels.custSupID, Transactieregels.docRef, "
      "Transactieregels.effDate, coalesce(nullif(Transactieregels.desc, ''), Transactieregels.Trdesc) AS 'TRANOMSCHR', "
      "Transactieregels.amnt, "
      "Transactieregels.amntTp, Transactieregels.curAmnt, Transactieregels.curCode, "
      "(SELECT custSupName FROM Relaties WHERE Relaties.custSupID = Transactieregels.custSupID AND "
      "Relaties.companyIdent IS Transactieregels.companyIdent AND Relaties.fiscalYear IS Transactieregels.fiscalYear "
      "ORDER BY Relaties.rowid LIMIT 1) AS custSupName, "
      "coalesce(Transactieregels.Trnr, '') IN (" REPEATED_NUMBERS ") AS repeatedNumber";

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
    cRepeatedNumber,
    cColumnCount
};

// The value with "|", CR and LF as blanks; whether it held any.
bool appendField(std::string& out, std::string_view value)
{
    bool changed = false;
    for (char c : value) {
        const bool blank = c == '|' || c == '\r' || c == '\n';
        out += blank ? ' ' : c;
        changed |= blank;
    }
    return changed;
}

// The table and column of each column of the line statement, as the report names them.
constexpr std::string_view kStoredAs[][2]
    = { { "Transactieregels", "jrnID" }, { "Dagboek", "desc" }, { "Transactieregels", "Trnr" },
          { "Transactieregels", "trDt" }, { "Transactieregels", "accID" }, { "Grootboek", "accDesc" },
          { "Transactieregels", "custSupID" }, { "Transactieregels", "docRef" }, { "Transactieregels", "effDate" },
          { "Transactieregels", "desc" }, { "Transactieregels", "amnt" }, { "Transactieregels", "amntTp" },
          { "Transactieregels", "curAmnt" }, { "Transactieregels", "curCode" }, { "Relaties", "custSupName" } };
static_assert(std::size(kStoredAs) == cRepeatedNumber);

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

// What the working database holds that the file has no field for.
constexpr NotCarried kNotCarried[] = { { "Algemeen", "fiscalYear" }, { "Algemeen", "startDate" },
    { "Algemeen", "endDate" }, { "Algemeen", "curCode" }, { "Algemeen", "dateCreated" }, { "Algemeen", "softwareDesc" },
    { "Algemeen", "softwareVersion" }, { "Algemeen", "RGSVersion" }, { "Algemeen", "companyIdent" },
    { "Algemeen", "Commercenr" }, { "Algemeen", "companyName" }, { "Algemeen", "taxRegistrationCountry" },
    { "Algemeen", "taxRegIdent" }, { "Adressen", "" }, { "Relaties", "contact" }, { "Relaties", "telephone" },
    { "Relaties", "fax" }, { "Relaties", "eMail" }, { "Relaties", "website" }, { "Relaties", "commerceNr" },
    { "Relaties", "taxRegistrationCountry" }, { "Relaties", "taxRegIdent" }, { "Relaties", "relationshipID" },
    { "Relaties", "custSupTp" }, { "Relaties", "opBalDesc" }, { "Relaties", "opBalTp" }, { "Relaties", "clBalDesc" },
    { "Relaties", "clBalTp" }, { "Relaties", "custSupGrpID" }, { "Relaties", "custCreditLimit" },
    { "Relaties", "supplierLimit" }, { "Grootboek", "accTp" }, { "Grootboek", "leadCode" },
    { "Grootboek", "leadDescription" }, { "Grootboek", "leadReference" }, { "Grootboek", "leadCrossRef" },
    { "Dagboek", "jrnTp" }, { "Dagboek", "offsetAccID" }, { "Dagboek", "bankAccNr" },
    { "Transactieregels", "periodNumber" }, { "Transactieregels", "sourceID" }, { "Transactieregels", "userID" },
    { "Transactieregels", "nr" }, { "Transactieregels", "Settdate" }, { "Transactieregels", "recRef" },
    { "Transactieregels", "matchKeyID" }, { "Transactieregels", "invRef" }, { "Transactieregels", "orderRef" },
    { "Transactieregels", "receivingDocRef" }, { "Transactieregels", "shipDocRef" }, { "Transactieregels", "costID" },
    { "Transactieregels", "prodID" }, { "Transactieregels", "projID" }, { "Transactieregels", "artGrpID" },
    { "Transactieregels", "workCostArrRef" }, { "Transactieregels", "qntityID" }, { "Transactieregels", "qntity" },
    { "Transactieregels", "bankAccNr" }, { "Transactieregels", "bankIdCd" }, { "Transactieregels", "offsetBankAccNr" },
    { "Transactieregels", "vatID" }, { "Transactieregels", "vatPerc" }, { "Transactieregels", "vatAmnt" },
    { "Transactieregels", "vatAmntTp" },
    // A line without a text of its own has its transaction's as EcritureLib.
    { "Transactieregels", "Trdesc", "coalesce(\"desc\", '') NOT IN ('', Trdesc)" } };

// The lines' columns of kNotCarried are counted in the pass over the lines
// (after the statement's own columns, the raw desc and Trdesc and the row
// id, then those columns), the others by statements of their own: the writer's
// instructions 7.53 to 6.58 G for 200,000 lines.
constexpr std::size_t kFirstLineNotCarried
    = static_cast<std::size_t>(std::find_if(std::begin(kNotCarried), std::end(kNotCarried), [](const NotCarried& c) {
          return c.table == "Transactieregels";
      }) - std::begin(kNotCarried));
constexpr std::string_view kPassColumns
    = ", Transactieregels.\"desc\", Transactieregels.Trdesc, Transactieregels.rowid";
enum { cRawDesc = cColumnCount, cRawTrdesc, cRowId, cFirstNotCarried };

// The statement's column of the lines' not-carried column `name`.
constexpr int notCarriedColumn(std::string_view name)
{
    int column = cFirstNotCarried;
    for (std::size_t i = kFirstLineNotCarried; i < std::size(kNotCarried); ++i) {
        if (!ofLines(kNotCarried[i]))
            continue;
        if (kNotCarried[i].column == name)
            return column;
        ++column;
    }
    return -1;
}

// The journal and number of every transaction whose number more than one
// journal uses.
constexpr std::string_view kRepeatedTransactions
    = "SELECT DISTINCT coalesce(jrnID, '') AS j, coalesce(Trnr, '') AS n FROM Transactieregels WHERE coalesce(Trnr, "
      "'') IN (" REPEATED_NUMBERS ")";

// What joins journal and number in an EcritureNum: the first of these that
// makes no number another entry has; when each does, "-" with "-2" and on
// after a number so made that a stored one or one made before holds.
constexpr std::string_view kSeparators[] = { "-", "/", "_", ".", ":", "#", "~" };

struct JournalNumbering {
    std::string_view separator; // empty: every number belongs to one journal
    bool counted = false; // the numbers made are those of `made`
};

// A number used by more than one journal identifies no entry: such numbers are
// written with their journal in front; the report names how many, and each
// number so written.
Result<JournalNumbering> journalNumbering(ExportRun& run, MadeKeys& made)
{
    auto repeated = run.count("SELECT count(*) FROM (" REPEATED_NUMBERS ")");
    if (!repeated)
        return repeated.error();
    if (*repeated == 0)
        return JournalNumbering {};
    JournalNumbering numbering { kSeparators[0], true };
    for (std::string_view candidate : kSeparators) {
        const std::string joined = "j || '" + std::string(candidate) + "' || n";
        auto clashes = run.count("WITH m AS (" + std::string(kRepeatedTransactions)
            + ") SELECT (SELECT count(*) FROM m) - (SELECT count(DISTINCT " + joined
            + ") FROM m) + (SELECT count(*) "
              "FROM m WHERE "
            + joined + " IN (SELECT coalesce(Trnr, '') FROM Transactieregels))");
        if (!clashes)
            return clashes.error();
        if (*clashes == 0) {
            numbering = { candidate, false };
            break;
        }
    }
    const std::string separator(numbering.separator);
    const std::string why = "nummers van meer dan een dagboek, als EcritureNum met het dagboek ervoor geschreven";
    if (!numbering.counted) {
        auto block = renamingBlock(run.db(), run.outputCode(), run.software(), "Transactieregels", "Trnr", why,
            "SELECT j, n, j || '" + separator + "' || n FROM (" + std::string(kRepeatedTransactions)
                + ") ORDER BY n, j",
            run.workFolder());
        if (!block)
            return block.error();
        const std::int64_t transactions = block->pairs;
        run.warnValue("Transactieregels", std::to_string(transactions) + " transacties", "Trnr",
            std::to_string(*repeated) + " nummers",
            "een nummer van meer dan een dagboek; als EcritureNum met het dagboek ervoor geschreven (\"" + separator
                + "\" ertussen)");
        run.reportWhenDone(std::move(block->rows));
        return numbering;
    }
    // Every separator makes a number another entry has.
    if (Status s = made.open(run.db(),
            "SELECT DISTINCT coalesce(Trnr, '') FROM Transactieregels WHERE instr(coalesce(Trnr, ''), '-') > 0");
        !s)
        return s.error();
    auto numbers = run.prepare(std::string(kRepeatedTransactions) + " ORDER BY n, j");
    if (!numbers)
        return numbers.error();
    std::string wanted;
    while (numbers->step()) {
        wanted.assign(numbers->textView(0));
        wanted += separator;
        wanted += numbers->textView(1);
        if (auto key = made.make(wanted, separator, numbers->textView(0), numbers->textView(1)); !key)
            return key.error();
        if (Status s = run.stopped(); !s)
            return s.error();
    }
    if (!numbers->ok())
        return numbers->error();
    run.warnValue("Transactieregels", std::to_string(made.renamed()) + " transacties", "Trnr",
        std::to_string(*repeated) + " nummers",
        "een nummer van meer dan een dagboek; als EcritureNum met het dagboek ervoor geschreven (\"-\" ertussen, en "
        "\"-2\" en verder waar elk scheidingsteken een nummer van een andere boeking zou geven)");
    auto block
        = made.block(run.db(), run.outputCode(), run.software(), "Transactieregels", "Trnr", why, run.workFolder());
    if (!block)
        return block.error();
    run.reportWhenDone(std::move(block->rows));
    return numbering;
}

// Whether the line's desc holds a text other than its Trdesc (the condition of
// kNotCarried's Trdesc).
bool ownText(const sqlite::Statement& row)
{
    const int type = sqlite3_column_type(row.handle(), cRawDesc);
    if (type == SQLITE_NULL || (type == SQLITE_TEXT && row.textView(cRawDesc).empty()))
        return false;
    return type != sqlite3_column_type(row.handle(), cRawTrdesc) || row.textView(cRawDesc) != row.textView(cRawTrdesc);
}

Status write(ExportRun& run)
{
    if (Status s = run.openDatabase(true); !s)
        return s;
    auto total = run.storedLineCount();
    if (!total)
        return total.error();
    if (Status s = warnNotCarried(run, std::span(kNotCarried).first(kFirstLineNotCarried), "FEC", "veld"); !s)
        return s;
    const ExportRun::WarningPlace linesNotCarried = run.warningPlace();
    if (Status s = warnNotCarried(run, kNotCarriedByLineExports, "FEC", "veld"); !s)
        return s;
    MadeKeys made("fec_made_numbers");
    auto numbering = journalNumbering(run, made);
    if (!numbering)
        return numbering.error();
    const std::string_view separator = numbering->separator;
    auto lines
        = run.prepare(fecFlatLineStatement([&run](std::string_view column) { return run.linesHaveColumn(column); }));
    if (!lines)
        return lines.error();
    LinePassNotes notes;
    const std::span<const NotCarried> lineColumns = std::span(kNotCarried).subspan(kFirstLineNotCarried);
    const int notCarried = static_cast<int>(std::count_if(lineColumns.begin(), lineColumns.end(), ofLines));
    if (lines->columnCount() != cFirstNotCarried + notCarried)
        return Error::make(ErrorKind::Database, "De opvraag van de regels heeft niet de verwachte kolommen.");
    LinePassNotes::Columns at;
    at.amounts[0] = cAmnt;
    at.amounts[1] = cCurAmnt;
    at.amounts[2] = notCarriedColumn("vatAmnt");
    at.amounts[3] = notCarriedColumn("vatPerc");
    at.amounts[4] = notCarriedColumn("qntity");
    at.jrnID = cJrnID;
    at.trnr = cTrnr;
    at.nr = notCarriedColumn("nr");
    at.rowId = cRowId;
    at.firstNotCarried = cFirstNotCarried;
    notes.start(at, lineColumns);
    std::int64_t ownTexts = 0;
    if (Status s = run.createDocument(XmlEncoding::Utf8); !s)
        return s;
    XmlDocument& doc = run.document();
    run.phase("HEAD");
    doc.line(kHeader);
    run.phase("TRAN", *total);
    std::string text;
    bool madeOf = false;
    std::string madeJournal, madeNumber, madeKey;
    OtherSides otherSides;
    std::int64_t blanked[cColumnCount] = {};
    std::int64_t amountsMade = 0;
    while (lines->step()) {
        const sqlite::Statement& row = *lines;
        notes.note(run, row);
        if (ownText(row) && holdsValue(row, cRawTrdesc))
            ++ownTexts;
        const auto field = [&](int column) {
            if (appendField(text, row.textView(column)))
                ++blanked[column];
        };
        text.clear();
        field(cJrnID);
        text += '|';
        field(cJournalDesc);
        text += '|';
        if (row.int64(cRepeatedNumber) == 0) {
            field(cTrnr);
        } else if (!numbering->counted) {
            field(cJrnID);
            text += separator;
            field(cTrnr);
        } else {
            // The lines of an entry mostly follow each other: one look-up for them.
            if (!madeOf || row.textView(cJrnID) != madeJournal || row.textView(cTrnr) != madeNumber) {
                madeJournal.assign(row.textView(cJrnID));
                madeNumber.assign(row.textView(cTrnr));
                auto key = made.madeFor(madeJournal, madeNumber);
                if (!key)
                    return key.error();
                madeKey.assign(*key);
                madeOf = true;
            }
            if (appendField(text, madeKey))
                ++blanked[cTrnr];
        }
        text += '|';
        appendFecDate(text, row.textView(cTrDt));
        text += '|';
        field(cAccID);
        text += '|';
        field(cAccDesc);
        text += '|';
        field(cCustSupID);
        text += '|';
        field(cCustSupName);
        text += '|';
        field(cDocRef);
        text += '|';
        appendFecDate(text, row.textView(cEffDate));
        text += '|';
        field(cDesc);
        text += '|';
        // Montant is unsigned beside its Sens: a negative amount goes to the
        // other side, with the currency amount, so the signed amount stays.
        // A text the import found no number in is written as stored (the
        // run's report names it), on its stored side.
        // Montant asks for a number: a line without an amount is written 0,00;
        // an empty Montantdevise stays empty.
        const bool amountText = isStoredText(row, cAmnt);
        if (row.isEmpty(cAmnt))
            ++amountsMade;
        const double stored = row.isEmpty(cAmnt) || amountText ? 0.0 : row.real(cAmnt);
        const double foreign = row.isNull(cCurAmnt) ? 0.0 : row.real(cCurAmnt);
        // Sens is D or C by the amount rule; any other side reads as credit.
        const std::string_view side = row.textView(cAmntTp);
        const bool turned = stored < 0;
        if (amountText)
            field(cAmnt);
        else
            appendCommaAmount(text, turned ? -stored : stored);
        text += '|';
        text += core::unsignedAmount(stored, side).debit ? 'D' : 'C';
        otherSides.count(side, !row.isNull(cAmnt));
        text += "|||";
        appendFecDate(text, row.textView(cTrDt));
        text += '|';
        if (isStoredText(row, cCurAmnt))
            field(cCurAmnt);
        else if (!row.isEmpty(cCurAmnt))
            appendCommaAmount(text, turned ? -foreign : foreign);
        text += '|';
        field(cCurCode);
        doc.line(text);
        run.advance();
        if (Status s = run.stopped(); !s)
            return s;
    }
    if (!lines->ok())
        return lines->error();
    notes.warnTextAmounts(run);
    notes.warnLinesNotCarriedAt(run, linesNotCarried, lineColumns, "FEC", "veld");
    if (ownTexts > 0)
        run.warnValueAt(linesNotCarried, "Transactieregels", {}, "Trdesc", std::to_string(ownTexts) + " rijen",
            notCarriedReason("FEC", "veld"));
    for (int column = 0; column < cColumnCount; ++column) {
        if (blanked[column] > 0)
            run.warnValue(kStoredAs[column][0], std::to_string(blanked[column]) + " regels", kStoredAs[column][1], "",
                "bevat \"|\", CR of LF; als spatie geschreven");
    }
    if (amountsMade > 0)
        run.warnValue("Transactieregels", std::to_string(amountsMade) + " regels", "amnt", "",
            "leeg; FEC vraagt een bedrag (Montant), als 0,00 geschreven");
    otherSides.report(run, "als Sens C geschreven (D bij een negatief bedrag)");
    run.settleTotal();
    return doc.status();
}

} // namespace fec_flat_writer
} // namespace

std::string fecFlatLineStatement(const std::function<bool(std::string_view)>& present)
{
    using namespace fec_flat_writer;
    return std::string(kSelect) + std::string(kPassColumns)
        + LinePassNotes::extraColumns(
            {}, std::span(kNotCarried).subspan(kFirstLineNotCarried), present, "Transactieregels")
        + std::string(kJoin) + " ORDER BY Transactieregels.rowid";
}

Status WriteFECflat(ROZazude& engine, JobContext& job)
{
    ExportRun run(engine, "96", job);
    return run.finish(fec_flat_writer::write(run));
}

void registerFecFlatWriter()
{
    ROZazude::registerWriter("96",
        [](ROZazude& engine, const ROZazude::WriteRequest&, JobContext& job) { return WriteFECflat(engine, job); });
}

} // namespace tallyrin::exports
