/*
 * Turns the working SQLite database into a flat auditfile: a header record followed by a record
 * for each transaction line, with the fields at fixed places. WriteADF builds a FlatWriter for a
 * single run, which writes a provisional header, loads the relations into memory, plans the
 * transaction numbers and then goes through the lines in a single query. Records are assembled in
 * m_record by the field helpers and sent out by writeRecord, while the line pass gathers the
 * count, the totals and the warnings in members. Those figures are written over the header at the
 * end, so the steps in write() depend on their order. The output is committed last, and the
 * warnings reach the engine's report rows after a successful run only.
 */
#include "export/flat_writer.h"

#include "core/amount_rule.h"
#include "core/error_report.h"
#include "core/flat_text.h"
#include "core/flat_values.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "database/conversion_engine.h"
#include "export/export_reports.h"
#include "export/export_run.h"
#include "export/export_values.h"
#include "export/flat_numbers.h"
#include "export/line_pass_notes.h"
#include "export/staged_output_file.h"
#include "export/written_rows.h"
#include "platform/sqlite.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tallyrin::exports {

namespace {

namespace fs = std::filesystem;
using flat::amountWithComma;
using flat::centsWithComma;
using flat::dayFirstDate;

// Ties the registration to the report: the writer is registered under this code, and the warning
// and renaming blocks are made with the same one.
constexpr std::string_view kOutputCode = "10";
constexpr std::string_view kIdentification = "CLAIR1.00.00";
constexpr std::size_t kLineBytes = 510; // a line holds at least this many bytes before CR LF
constexpr std::size_t kAmountWidth = 16;
// Appended to records as it stands, without padding, so its length has to stay equal to
// kAmountWidth: 4 characters and 12 blanks make 16. A different length would move the fields after
// it.
constexpr std::string_view kZeroAmount = "0,00            ";

// Conditions that tie a line (alias t) to the master row of its own administration.
#define SAME_ADMINISTRATION "companyIdent IS t.companyIdent AND fiscalYear IS t.fiscalYear"

// Every line, in stored order, with the first journal and ledger account of
// its own administration; their columns are empty where it has none.
constexpr const char* kLinesFrom
    = " FROM Transactieregels AS t"
      " LEFT JOIN Dagboek AS d ON d.rowid = (SELECT rowid FROM Dagboek WHERE jrnID = t.jrnID AND " SAME_ADMINISTRATION
      " LIMIT 1)"
      " LEFT JOIN Grootboek AS g ON g.rowid = (SELECT rowid FROM Grootboek WHERE accID = t.accID AND "
      "" SAME_ADMINISTRATION " LIMIT 1)";

// All lines: the progress total, and the header's count until the count of the
// lines written takes its place.
constexpr const char* kLinesCount = "SELECT count(*) FROM Transactieregels";

#undef SAME_ADMINISTRATION

// What the working database holds that the file has no field for.
constexpr NotCarried kNotCarried[]
    = { { "Algemeen", "RGSVersion" }, { "Algemeen", "Commercenr" }, { "Algemeen", "taxRegistrationCountry" },
          { "Adressen", "number", "custSupID = '****'" }, { "Adressen", "numberExtension", "custSupID = '****'" },
          { "Adressen", "property", "custSupID = '****'" }, { "Adressen", "postalCode", "custSupID = '****'" },
          { "Adressen", "region", "custSupID = '****'" }, { "Adressen", "country", "custSupID = '****'" },
          { "Adressen", "property", "custSupID IS NOT '****'" }, { "Adressen", "region", "custSupID IS NOT '****'" },
          { "Adressen", "", "ADRESsoort = 'P'" }, { "Relaties", "contact" }, { "Relaties", "telephone" },
          { "Relaties", "fax" }, { "Relaties", "eMail" }, { "Relaties", "website" }, { "Relaties", "commerceNr" },
          { "Relaties", "taxRegistrationCountry" }, { "Relaties", "relationshipID" }, { "Relaties", "opBalDesc" },
          { "Relaties", "opBalTp" }, { "Relaties", "clBalDesc" }, { "Relaties", "clBalTp" },
          { "Relaties", "custSupGrpID" }, { "Relaties", "custCreditLimit" }, { "Relaties", "supplierLimit" },
          { "Grootboek", "leadDescription" }, { "Grootboek", "leadReference" }, { "Grootboek", "leadCrossRef" },
          { "Dagboek", "offsetAccID" }, { "Dagboek", "bankAccNr" } };
// The columns of the lines the file has no field for, counted in the line
// pass (named after the columns above, before the other tables). A pass of
// their own took 18 % of the writer's instructions; counted here, the writer
// took 13.0 s of CPU for 2 M lines against 14.5 s (medians of four runs).
constexpr std::string_view kLineColumnsNotCarried[] = { "Trdesc", "sourceID", "userID", "Settdate", "recRef",
    "matchKeyID", "invRef", "orderRef", "receivingDocRef", "shipDocRef", "artGrpID", "workCostArrRef", "qntityID",
    "qntity", "bankAccNr", "bankIdCd", "offsetBankAccNr", "vatPerc", "vatAmnt", "vatAmntTp" };

// Positions in the result of flatLineStatement, counted from 0, so the order has to follow
// kLinesSelect name by name. A column added to the select in one place and not in the other makes
// writeLine read the wrong values without any error.
enum Column {
    cJrnID,
    cJournalDesc,
    cPeriod,
    cTrnr,
    cNr,
    cTrDt,
    cAccID,
    cAccTp,
    cLeadCode,
    cAccDesc,
    cEffDate,
    cDocRef,
    cCostID,
    cProjID,
    cProdID,
    cDesc,
    cAmnt,
    cAmntTp,
    cVatID,
    cCurCode,
    cCurAmnt,
    cCustSupID,
    cCompany,
    cYear,
    cAccountRow,
    cJournalRow,
    // Has the value 26, as 26 columns come before it. The entry at index i of
    // kLineColumnsNotCarried is read at 26 + i: Trdesc at 26, sourceID at 27. A column the
    // database lacks still takes its place as NULL, so the positions hold for older layouts too.
    cFirstNotCarried, // then the rest of kLineColumnsNotCarried
};

// The two rowids at the end are not written to the file. They tell which account and journal row a
// line used, so that the rows no line used can be counted afterwards.
constexpr const char* kLinesSelect
    = "SELECT t.jrnID, d.\"desc\" AS Dagboekomschr, t.periodNumber, t.Trnr, t.nr, t.trDt, t.accID, g.accTp, "
      "g.leadCode, g.accDesc, t.effDate, t.docRef, t.costID, t.projID, t.prodID, t.\"desc\" AS TRANOMSCHR, t.amnt, "
      "t.amntTp, t.vatID, t.curCode, t.curAmnt, t.custSupID, t.companyIdent, t.fiscalYear, g.rowid, d.rowid";

void appendBlanks(std::string& record, std::size_t count)
{
    record.append(count, ' ');
}

// A relation as the lines show it, with its administration.
struct RelationEntry {
    std::string company;
    std::string year;
    // Holds the letter of the file, already translated by fileRelationType, not the stored one.
    std::string type;
    std::string taxRegIdent;
    std::string name;
    // Street name, number and number extension joined into one text, as the file has one field for
    // them.
    std::string street;
    std::string postalCode;
    std::string city;
    std::string country;
    // Written with a line.
    mutable bool written = false;
};

// Together with std::equal_to<> this lets the index be searched with a string_view, so looking up
// the relation of a line needs no temporary string for the exact id.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};
// Relations by id: their places in the relation list, in list order.
using RelationIndex = std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>>;

// "S" (supplier) is a creditor "C" in the file, "C" (customer) a debtor "D".
std::string fileRelationType(std::string_view stored)
{
    // The letter C has a different meaning on each side, so the translation may be done once only:
    // a stored S becomes C, and a second pass would turn that C into D. Values other than these
    // two letters are passed on unchanged.
    if (stored == "S" || stored == "s")
        return "C";
    if (stored == "C" || stored == "c")
        return "D";
    return std::string(stored);
}

// Meant for one run: the counters, totals and warnings start empty and are not reset. It refers to
// the job and to the engine's error rows rather than copying them, so both have to outlive it.
class FlatWriter {
public:
    FlatWriter(ROZazude& engine, JobContext& job)
        : m_database(engine.fDatabase)
        , m_target(engine.fAuditfileOUT)
        , m_software(engine.software)
        , m_job(job)
        , m_errorRows(engine.errorRows)
    {
    }

    Status run()
    {
        auto opened = sqlite::Database::openReadOnly(m_database.string());
        if (!opened)
            return Error::make(ErrorKind::Database,
                "De werkdatabase kan niet geopend worden: " + opened.error().message, m_database.string());
        m_db = std::move(opened.value());
        // The job gets a pointer to m_db, so that another party can break off a running query. The
        // move into m_db has to come first, and clearInterrupter has to follow before this object
        // is gone, else the job would keep a dangling pointer.
        m_job.setInterrupter([db = &m_db] { db->interrupt(); });
        Status status = write();
        m_job.clearInterrupter();
        // A cancellation is returned as it is; other failures get the line count and, where it
        // applies, the record text from located.
        if (!status && status.error().kind != ErrorKind::Cancelled)
            return located(status.error());
        if (status && !m_warnings.empty()) {
            const ReportRows rows = valueWarningBlock(kOutputCode, m_software, m_warnings, m_moreWarnings);
            m_errorRows.insert(m_errorRows.end(), rows.begin(), rows.end());
        }
        // The renaming rows follow the value warnings in the report. After a failure neither is
        // added, so the report does not describe a file that was not delivered.
        if (status)
            m_errorRows.insert(m_errorRows.end(), m_renamingRows.begin(), m_renamingRows.end());
        return status;
    }

private:
    Status write()
    {
        auto created = StagedOutputFile::create(m_target);
        if (!created)
            return created.error();
        // Held in an optional because the output exists only from this point on; writeRecord and
        // patchHeaderTotals use it without a check and so may run after this line only.
        m_out.emplace(std::move(created.value()));

        m_job.status.set("HEAD");
        if (Status header = writeHeader(); !header)
            return header;
        m_job.status.set("RELA");
        // The relations have to be in memory before the first line, as writeLine looks them up
        // there and does no query of its own for them.
        if (Status relations = loadRelations(); !relations)
            return relations;
        // Has to come before the line pass: it also records the place in the warning list where
        // the findings on the line columns are put later.
        if (Status s = reportNotCarried(); !s)
            return s;
        m_job.status.set("TRAN");
        // Decides the replacement of the long numbers before any line is written, because
        // writeLine asks m_numbers for the number to write.
        if (Status numbers = planTransactionNumbers(); !numbers)
            return numbers;
        if (Status lines = writeLines(); !lines)
            return lines;
        // Waits until the header and all lines have been assembled, since both add to the counts
        // of characters that are reported here.
        reportRecordText();
        if (m_amountsMade > 0)
            warn("Transactieregels", std::to_string(m_amountsMade) + " regels", "amnt", "",
                "leeg; het bestand vraagt een bedrag, als 0,00 geschreven");
        if (Status totals = patchHeaderTotals(); !totals)
            return totals;
        if (Status renamed = reportRenamedNumbers(); !renamed)
            return renamed;
        // Reached when each step before it succeeded; the earlier returns leave the staged output
        // uncommitted.
        return m_out->commit();
    }

    // ---- Header ----

    Status writeHeader()
    {
        std::string software, company, year, taxId, name, dateCreated, street, city;
        {
            auto general = m_db.prepare("SELECT * FROM Algemeen");
            if (!general)
                return general.error();
            if (general->step()) {
                auto column = [&](std::string_view columnName) {
                    // A column missing from the table gives an index below 0 and is read as an
                    // empty text, so a database without it still gets a header.
                    const int index = general->columnIndex(columnName);
                    return index < 0 ? std::string() : general->text(index);
                };
                // The first row supplies the header values. The loop below goes on to the later
                // rows for their currency alone, and its warning is keyed by the fiscal year of
                // the row at hand.
                software = column("softwareDesc") + " " + column("softwareVersion");
                company = column("companyIdent");
                year = column("fiscalYear");
                taxId = column("taxRegIdent");
                name = column("companyName");
                dateCreated = column("dateCreated");
                // The format holds no currency: its amounts read as euros.
                do {
                    const std::string currency = column("curCode");
                    const std::string_view code = flat::trimBlanks(currency);
                    // An empty currency and "eur" in any case give no warning; "USD" gives one,
                    // while the amounts are written unchanged.
                    if (!code.empty() && !equalsNoCase(code, "EUR"))
                        warn("Algemeen", column("fiscalYear"), "curCode", currency,
                            "het formaat kent geen valuta; de bedragen worden als EUR gelezen");
                } while (general->step());
                if (!general->ok())
                    return general->error();
            } else if (!general->ok()) {
                return general->error();
            } else {
                // The same text that two empty columns joined by a blank would give, so a database
                // without a row in Algemeen still yields a header with empty fields.
                software = " ";
            }
        }
        {
            // The company's own street address, preferably of the company in the header.
            auto address = m_db.prepare("SELECT streetname, city FROM Adressen WHERE custSupID = '****' AND "
                                        "ADRESsoort = 'S' ORDER BY (companyIdent IS ?) DESC, rowid LIMIT 1");
            if (!address)
                return address.error();
            // The comparison in ORDER BY gives 1 for an address of this company and 0 for others,
            // so descending order puts its own first. Without one, the address with the lowest
            // rowid is taken.
            address->bind(1, company);
            if (address->step()) {
                street = address->text(0);
                city = address->text(1);
            } else if (!address->ok()) {
                return address->error();
            }
        }
        auto count = m_db.scalar(kLinesCount);
        if (!count)
            return count.error();
        // A result that is absent or not an integer counts as 0. The number also serves as the
        // progress total of the line pass.
        m_expectedLines
            = count.value() && std::holds_alternative<std::int64_t>(**count) ? std::get<std::int64_t>(**count) : 0;

        // The header is built in m_record itself, not in a local string, because field appends
        // there and located takes the excerpt of a failure from there.
        std::string& r = m_record;
        r.clear();
        r += kIdentification;
        checkedField(software, 50, "Algemeen", company, "softwareDesc, softwareVersion");
        checkedField(company, 20, "Algemeen", company, "companyIdent");
        checkedField(year, 15, "Algemeen", company, "fiscalYear");
        checkedField(taxId, 15, "Algemeen", company, "taxRegIdent");
        checkedField(name, 50, "Algemeen", company, "companyName");
        checkedField(street, 30, "Adressen", company, "streetname");
        checkedField(city, 30, "Adressen", company, "city");
        // Both an offset in m_header and one in the output: the header is the first record, so its
        // bytes start at 0. The identification of 12 bytes and the widths 50, 20, 15, 15, 50, 30
        // and 30 put the count at 222.
        m_countOffset = r.size();
        field(std::to_string(m_expectedLines), 10);
        // No date gives 10 blanks, while a text that cannot be read as a date stops the export.
        if (dateCreated.empty()) {
            appendBlanks(r, 10);
        } else {
            const auto date = dayFirstDate(dateCreated);
            if (!date)
                return Error::make(
                    ErrorKind::Format, "De aanmaakdatum van de administratie is geen datum: \"" + dateCreated + "\"");
            field(*date, 10);
        }
        m_totalsOffset = r.size();
        r += kZeroAmount;
        r += kZeroAmount;
        // Copied before writeRecord adds the zero bytes and CR LF, so that the copy holds the
        // fields alone.
        m_header = r;
        return writeRecord();
    }

    // The count and totals of the lines written go into the header at the end.
    Status patchHeaderTotals()
    {
        // Formatted with the same width as in writeHeader, since the bytes are replaced in place:
        // a text of another length would overwrite the date or leave old characters behind.
        std::string count;
        appendField(count, std::to_string(m_lineCounter), 10);
        const std::string debit = centsWithComma(m_debitCents);
        const std::string credit = centsWithComma(m_creditCents);
        // The sums can fit in 64 bits and still be too long for the field, so the overflow check
        // in writeLine does not cover this. A total of 17 characters stops the export rather than
        // being cut.
        if (debit.size() > kAmountWidth || credit.size() > kAmountWidth) {
            // m_record still holds the last line at this point; the header is put there so that
            // the failure shows the record it concerns.
            m_record = m_header;
            return Error::make(ErrorKind::Format,
                "Het totaal van de regels past niet in het veld van 16 tekens: "
                    + (debit.size() > kAmountWidth ? debit : credit));
        }
        std::string totals;
        appendField(totals, debit, kAmountWidth);
        appendField(totals, credit, kAmountWidth);
        // Keeps the copy in step with the file, so that m_header shows the final figures too.
        m_header.replace(m_countOffset, count.size(), count);
        m_header.replace(m_totalsOffset, totals.size(), totals);
        if (Status s = m_out->overwrite(m_countOffset, count); !s)
            return s;
        return m_out->overwrite(m_totalsOffset, totals);
    }

    // ---- Relations ----

    Status loadRelations()
    {
        auto count = m_db.scalar("SELECT count(*) FROM Relaties WHERE CUSTstatus = 'C'");
        if (!count)
            return count.error();
        m_job.total.store(
            count.value() && std::holds_alternative<std::int64_t>(**count) ? std::get<std::int64_t>(**count) : 0);
        m_job.current.store(0);

        auto relations = m_db.prepare("SELECT custSupID, custSupTp, taxRegIdent, custSupName, companyIdent, "
                                      "fiscalYear FROM Relaties WHERE CUSTstatus = 'C' ORDER BY rowid");
        if (!relations)
            return relations.error();
        // The current street address, preferably of the relation's own administration.
        auto address = m_db.prepare("SELECT streetname, number, numberExtension, postalCode, city, country "
                                    "FROM Adressen WHERE custSupID = ?1 AND ADRESstatus = 'C' AND ADRESsoort = 'S' "
                                    "ORDER BY (companyIdent IS ?2 AND fiscalYear IS ?3) DESC, rowid LIMIT 1");
        if (!address)
            return address.error();

        while (relations->step()) {
            if (m_job.cancelRequested())
                return Error::cancelled();
            // Copied out of the statement, because the id is still needed after the address query,
            // as the key of both indexes.
            const std::string id = relations->text(0);
            RelationEntry entry;
            entry.company = relations->text(4);
            entry.year = relations->text(5);
            entry.type = fileRelationType(relations->textView(1));
            entry.taxRegIdent = relations->text(2);
            entry.name = relations->text(3);
            address->bind(1, id);
            // An administration without a value has to be bound as NULL and not as its empty text:
            // in SQLite, NULL IS NULL holds but NULL IS '' does not, and the preference for the
            // relation's own address would be lost.
            if (relations->isNull(4))
                address->bind(2, nullptr);
            else
                address->bind(2, entry.company);
            if (relations->isNull(5))
                address->bind(3, nullptr);
            else
                address->bind(3, entry.year);
            if (address->step()) {
                // "Dorpsstraat", "12" and "a" become "Dorpsstraat 12a". Without a number the blank
                // in between would stay at the end, hence the trimming.
                std::string street = address->text(0) + " " + address->text(1) + address->text(2);
                entry.street = std::string(flat::trimBlanks(street));
                entry.postalCode = address->text(3);
                entry.city = address->text(4);
                entry.country = address->text(5);
            } else if (!address->ok()) {
                return address->error();
            }
            // SQLite accepts new bindings on a statement that has been stepped only after a reset,
            // so this has to happen before the next relation is bound.
            address->reset();

            // The indexes hold positions and not pointers, because the vector may move its
            // elements while it grows.
            const std::size_t index = m_relations.size();
            m_relations.push_back(std::move(entry));
            m_exactRelations[id].push_back(index);
            // Filed under the id in lower case as well, for the second search in relationOf. Ids
            // that differ only in case share one entry here, in the order of their rowids.
            m_foldedRelations[toLowerUtf8(id)].push_back(index);
            m_job.current.fetch_add(1, std::memory_order_relaxed);
        }
        if (!relations->ok())
            return relations->error();
        return Status::success();
    }

    // The relation of a line: the same id in the line's administration, else
    // the first whose id differs only in case; nothing when there is none.
    const RelationEntry* relationOf(std::string_view id, std::string_view company, std::string_view year) const
    {
        // An exact id that exists only in another administration is no match. The search then goes
        // on in lower case: a line with "ab1" can still find "AB1" of its own administration. The
        // pointer stays valid, as m_relations no longer changes once loadRelations is done.
        if (const RelationEntry* r = firstOf(m_exactRelations, id, company, year))
            return r;
        return firstOf(m_foldedRelations, toLowerUtf8(id), company, year);
    }

    const RelationEntry* firstOf(
        const RelationIndex& index, std::string_view id, std::string_view company, std::string_view year) const
    {
        const auto it = index.find(id);
        if (it == index.end())
            return nullptr;
        // The positions are in stored order, so of several relations with the same id and
        // administration the first is used and the later ones are never reached.
        for (std::size_t i : it->second) {
            const RelationEntry& r = m_relations[i];
            if (r.company == company && r.year == year)
                return &r;
        }
        return nullptr;
    }

    // ---- Transaction lines ----

    Status writeLines()
    {
        m_job.total.store(m_expectedLines);
        m_job.current.store(0);
        auto statement = lineStatement();
        if (!statement)
            return statement.error();
        auto lines = m_db.prepare(*statement);
        if (!lines)
            return lines.error();
        // Both trackers have to be loaded before the loop, which marks the account and journal row
        // of each written line in them.
        for (auto& [table, rows] :
            { std::pair { "Grootboek", &m_accountsWritten }, std::pair { "Dagboek", &m_journalsWritten } }) {
            if (Status s = rows->load(m_db, table); !s)
                return s;
        }
        sqlite::Statement& row = lines.value();
        while (row.step()) {
            if (Status line = writeLine(row); !line)
                return line;
            m_accountsWritten.mark(row, cAccountRow);
            m_journalsWritten.mark(row, cJournalRow);
            // Done after writeLine succeeded, so the counts cover written lines. The values are
            // read from the same row, which saves a second pass over the table.
            for (std::size_t i = 0; i < std::size(kLineColumnsNotCarried); ++i)
                m_lineColumnsHeld[i] += holdsValue(row, cFirstNotCarried + static_cast<int>(i)) ? 1 : 0;
            // Raised after the line is out: while a line is being assembled its own number is
            // m_lineCounter + 1, and after a failure the counter tells how many lines were
            // written.
            ++m_lineCounter;
            m_job.current.store(m_lineCounter, std::memory_order_relaxed);
            if (m_job.cancelRequested())
                return Error::cancelled();
        }
        // step() also returns false on an error, so without this check a broken query would pass
        // for the end of the lines and give a shortened file.
        if (!row.ok())
            return row.error();
        reportLineColumnsNotCarried();
        m_otherSides.report([this](std::string_view table, std::string_view key, std::string_view column,
                                std::string value, std::string reason) { warn(table, key, column, value, reason); },
            "in het creditveld geschreven (het debetveld bij een negatief bedrag)");
        return reportUnwritten();
    }

    // The file holds only lines: the accounts, journals and relations no line
    // written carries are named, with their number.
    Status reportUnwritten()
    {
        auto relations = m_db.scalar("SELECT count(*) FROM Relaties");
        if (!relations)
            return relations.error();
        const auto* stored = *relations ? std::get_if<std::int64_t>(&**relations) : nullptr;
        // Starts from all stored relations, also those loadRelations left out for their
        // CUSTstatus. With 10 stored, 8 loaded and 5 of these written, 5 are reported as
        // unwritten.
        std::int64_t relationsUnwritten = stored ? *stored : 0;
        for (const RelationEntry& relation : m_relations)
            relationsUnwritten -= relation.written ? 1 : 0;
        const struct {
            const char* table;
            const char* column;
            const char* what;
            std::int64_t unwritten;
        } tables[] = { { "Grootboek", "accID", " rekeningen", m_accountsWritten.unwritten() },
            { "Dagboek", "jrnID", " dagboeken", m_journalsWritten.unwritten() },
            { "Relaties", "custSupID", " relaties", relationsUnwritten } };
        for (const auto& t : tables) {
            if (t.unwritten > 0)
                warn(t.table, std::to_string(t.unwritten) + t.what, t.column, "",
                    "geen geschreven regel draagt ze; het bestand heeft alleen regels, niet geschreven");
        }
        return Status::success();
    }

    // The order of the calls is the layout of the record: leaving out or swapping one moves the
    // fields behind it. The widths add up to 496 bytes, below the 510 that writeRecord fills up
    // to.
    Status writeLine(const sqlite::Statement& row)
    {
        std::string& r = m_record;
        r.clear();
        const std::string_view journal = row.textView(cJrnID);
        const std::string_view number = row.textView(cTrnr);
        // For journal "MEM", number "2024001" and seven lines already written this gives "MEM
        // 2024001, regel 8". The buffer is reused from line to line. A key that is not empty also
        // tells noteRecordText that the record is no longer the header.
        m_lineKey.assign(journal);
        m_lineKey += ' ';
        m_lineKey += number;
        m_lineKey += ", regel ";
        m_lineKey += std::to_string(m_lineCounter + 1);
        if (field(journal, 20))
            warnCutOnce("Dagboek", journal, "jrnID", journal, 20);
        if (field(row.textView(cJournalDesc), 30))
            warnCutOnce("Dagboek", journal, "desc", row.textView(cJournalDesc), 30);
        lineField(row.textView(cPeriod), 5, "periodNumber");
        // The text behind the pointer holds until the next call, so it is copied into the record
        // straight away. A null pointer means that the stored number goes in unchanged.
        auto made = m_numbers.writtenAs(journal, number);
        if (!made)
            return made.error();
        field(*made ? std::string_view(**made) : number, FlatNumbers::kWidth);
        lineField(row.textView(cNr), 5, "nr");
        // No column of the lines is written in these 20 characters; the blanks keep the date that
        // follows at its place.
        appendBlanks(r, 20);
        if (Status date = appendDate(row.textView(cTrDt), "trDt"); !date)
            return date;
        const std::string_view account = row.textView(cAccID);
        if (field(account, 15))
            warnCutOnce("Grootboek", account, "accID", account, 15);
        if (field(row.textView(cAccTp), 5))
            warnCutOnce("Grootboek", account, "accTp", row.textView(cAccTp), 5);
        if (field(row.textView(cLeadCode), 15))
            warnCutOnce("Grootboek", account, "leadCode", row.textView(cLeadCode), 15);
        if (field(row.textView(cAccDesc), 30))
            warnCutOnce("Grootboek", account, "accDesc", row.textView(cAccDesc), 30);
        const std::string_view effDate = row.textView(cEffDate);
        // A date of separators alone, such as "  -  - ", counts as not filled in. Passed to
        // appendDate it would be treated as a stored date, and one that cannot be read stops the
        // export.
        if (withoutBlanksIsTwoDashes(effDate)) {
            appendBlanks(r, 10);
        } else if (Status date = appendDate(effDate, "effDate"); !date) {
            return date;
        }
        lineField(row.textView(cDocRef), 15, "docRef");
        appendBlanks(r, 20);
        lineField(row.textView(cCostID), 15, "costID");
        lineField(row.textView(cProjID), 15, "projID");
        lineField(row.textView(cProdID), 15, "prodID");
        lineField(row.textView(cDesc), 30, "desc");

        // The record has an unsigned amount and a side: a negative amount goes
        // to the other side, so that the signed amount stays the same.
        // A text the import found no number in is written as stored, on its
        // stored side and outside the totals (cut to the field, whole in the
        // report), never as the number it begins with.
        const bool amountText = isStoredText(row, cAmnt);
        if (row.isEmpty(cAmnt))
            ++m_amountsMade;
        // Zero stands in for a text, so it has no sign that could move it to the other side, and
        // the rate further down falls back to 1,000000.
        const double stored = amountText ? 0.0 : row.real(cAmnt);
        const auto [amount, debit] = core::unsignedAmount(stored, row.textView(cAmntTp));
        m_otherSides.count(row.textView(cAmntTp), !row.isNull(cAmnt));
        const auto amountCents = flat::cents(amount);
        // The debit field comes first and the credit field second. An amount of -12.50 stored as
        // debit becomes 12.50 credit: 0,00 fills the first 16 characters here and 12,50 the
        // second. A debit amount is written first and gets its 0,00 after it.
        if (!debit)
            r += kZeroAmount;
        if (amountText) {
            const std::string_view text = row.textView(cAmnt);
            field(text, kAmountWidth);
            warn("Transactieregels", m_lineKey, "amnt", text,
                characterCount(text) > kAmountWidth ? "geen getal; als tekst geschreven, " + cutReason(kAmountWidth)
                                                    : std::string("geen getal; als tekst geschreven"));
        } else {
            // The amount is appended directly and measured afterwards, which avoids a temporary
            // string for each line. An amount that proves too long is thus still in the record
            // when the failure is shown.
            const std::size_t amountStart = r.size();
            if (amountCents)
                flat::appendCentsWithComma(r, *amountCents);
            const std::size_t amountLength = r.size() - amountStart;
            if (!amountCents || amountLength > kAmountWidth)
                return Error::make(
                    ErrorKind::Format, "Het bedrag past niet in het veld van 16 tekens: " + amountWithComma(amount));
            r.append(kAmountWidth - amountLength, ' ');
            std::int64_t& total = debit ? m_debitCents : m_creditCents;
            // The totals are kept in whole cents, so adding many lines brings no rounding
            // differences. On overflow the sum left in total is wrapped, but the export ends here
            // and it never reaches the header.
            if (__builtin_add_overflow(total, *amountCents, &total))
                return Error::make(ErrorKind::Format, "Het totaal van de bedragen is te groot voor het bestand.");
        }
        if (debit)
            r += kZeroAmount;

        lineField(row.textView(cVatID), 5, "vatID");
        lineField(row.textView(cCurCode), 10, "curCode");
        // The rate of a currency amount that is a text is not known.
        const bool foreignText = isStoredText(row, cCurAmnt);
        if (foreignText)
            warn("Transactieregels", m_lineKey, "curAmnt", row.textView(cCurAmnt),
                "geen getal; geen koers te berekenen, als 1,000000 geschreven");
        const double foreign = foreignText ? 0.0 : row.real(cCurAmnt);
        // The rate is the currency amount divided by the stored amount: 110 against 100 gives 1.1.
        // A currency amount of zero or less, or a stored amount of zero, gives 1,000000, which
        // also keeps the division from being by zero.
        if (foreign > 0 && stored != 0)
            field(amountWithComma(foreign / stored), 13);
        else
            field("1,000000", 13);

        const std::string_view relationId = row.textView(cCustSupID);
        if (field(relationId, 15))
            warnCutOnce("Relaties", relationId, "custSupID", relationId, 15);
        if (const RelationEntry* relation = relationOf(relationId, row.textView(cCompany), row.textView(cYear))) {
            // Marks the relation as carried by a line, for the count in reportUnwritten. The
            // member is mutable because the lookup hands out pointers to const.
            relation->written = true;
            const struct {
                const std::string& value;
                std::size_t width;
                std::string_view column;
            } fields[] = { { relation->type, 5, "custSupTp" }, { relation->taxRegIdent, 16, "taxRegIdent" },
                { relation->name, 30, "custSupName" }, { relation->street, 30, "streetname" },
                { relation->postalCode, 10, "postalCode" }, { relation->city, 30, "city" },
                { relation->country, 15, "country" } };
            for (const auto& f : fields) {
                if (field(f.value, f.width))
                    warnCutOnce("Relaties", relationId, f.column, f.value, f.width);
            }
        } else {
            // The seven relation fields together: 5 + 16 + 30 + 30 + 10 + 30 + 15 = 136. A change
            // to a width in the table above has to be made here as well.
            appendBlanks(r, 136);
        }
        return writeRecord();
    }

    // ---- Report ----

    // What the file leaves out, named in the report; the line columns' place
    // is kept for after the line pass.
    Status reportNotCarried()
    {
        const NotCarriedWarning warning
            = [this](std::string_view table, std::string_view key, std::string_view column, std::string value,
                  std::string reason) { warn(table, key, column, value, std::move(reason)); };
        const auto stopped
            = [this] { return m_job.cancelRequested() ? Status(Error::cancelled()) : Status::success(); };
        if (Status s = warnNotCarried(m_db, kNotCarried, "CLAIR", "veld", warning, stopped); !s)
            return s;
        // Marks the point between the two groups of warnings. The line columns belong here in the
        // report, but their counts are known only after the line pass.
        m_lineColumnsWarnedAt = m_warnings.size();
        return warnNotCarried(m_db, kNotCarriedByLineExports, "CLAIR", "veld", warning, stopped);
    }

    // A working database of an older layout may lack a column: it is read as NULL.
    Result<std::string> lineStatement()
    {
        // The column names are compared exactly, including case. The views collected in absent
        // point at the constant list and not at this result, so they do not depend on its
        // lifetime.
        auto columns = m_db.columnNames("Transactieregels");
        if (!columns)
            return columns.error();
        const std::vector<std::string>& present = *columns;
        std::vector<std::string_view> absent;
        for (std::string_view column : kLineColumnsNotCarried) {
            if (std::find(present.begin(), present.end(), column) == present.end())
                absent.push_back(column);
        }
        return flatLineStatement(absent);
    }

    // The line columns' warnings in their place, as if they had been given
    // there: what lies past the shown warnings is counted.
    void reportLineColumnsNotCarried()
    {
        // Takes the later warnings off the list, adds those of the line columns and puts the later
        // ones back as far as there is room. With 95 before the place, 5 after it and 7 columns to
        // report, 5 of the columns are shown; the other 2 and the 5 later warnings are added to
        // m_moreWarnings.
        std::vector<ValueWarning> after(std::make_move_iterator(m_warnings.begin() + m_lineColumnsWarnedAt),
            std::make_move_iterator(m_warnings.end()));
        m_warnings.resize(m_lineColumnsWarnedAt);
        for (std::size_t i = 0; i < std::size(kLineColumnsNotCarried); ++i) {
            if (m_lineColumnsHeld[i] > 0)
                warn("Transactieregels", {}, kLineColumnsNotCarried[i], std::to_string(m_lineColumnsHeld[i]) + " rijen",
                    notCarriedReason("CLAIR", "veld"));
        }
        for (ValueWarning& warning : after) {
            if (m_warnings.size() >= kKeptWarnings)
                ++m_moreWarnings;
            else
                m_warnings.push_back(std::move(warning));
        }
    }

    // A value the file does not hold as stored: the first kKeptWarnings are
    // shown, the others counted; a long value is shown cut, with its size.
    static constexpr std::size_t kKeptWarnings = 100;
    // A value of 95 characters is shown as its first 80 followed by "... (95 tekens)". The report
    // alone is shortened this way; what goes into the file is decided by the field width.
    static constexpr std::size_t kShownCharacters = 80;
    void warn(std::string_view table, std::string_view key, std::string_view column, std::string_view value,
        std::string reason)
    {
        // Once the list is full, warnings are only counted, so memory stays bounded however many
        // lines have something to report.
        if (m_warnings.size() >= kKeptWarnings) {
            ++m_moreWarnings;
            return;
        }
        std::string shown(value);
        if (const std::size_t characters = characterCount(value); characters > kShownCharacters)
            shown = std::string(firstCharacters(value, kShownCharacters)) + "... (" + std::to_string(characters)
                + " tekens)";
        m_warnings.push_back(
            { std::string(table), std::string(key), std::string(column), std::move(shown), std::move(reason) });
    }

    static std::string cutReason(std::size_t width)
    {
        return "langer dan het veld van " + std::to_string(width) + " tekens; afgekort geschreven";
    }

    // A header field; a value cut to the width is reported.
    void checkedField(std::string_view value, std::size_t width, std::string_view table, std::string_view key,
        std::string_view column)
    {
        if (field(value, width))
            warn(table, key, column, value, cutReason(width));
    }

    // A field of the line's own; a value cut to the width is reported with the line.
    void lineField(std::string_view value, std::size_t width, std::string_view column)
    {
        if (field(value, width))
            warn("Transactieregels", m_lineKey, column, value, cutReason(width));
    }

    // A field of a journal, account or relation, repeated on its lines: reported once.
    void warnCutOnce(std::string_view table, std::string_view key, std::string_view column, std::string_view value,
        std::size_t width)
    {
        // The separator keeps the parts apart: without it, key "A" with column "BC" would equal
        // key "AB" with column "C". The value is not part of the key, so the first one that was
        // cut is the one shown.
        std::string seen(table);
        seen += '\x1f';
        seen += key;
        seen += '\x1f';
        seen += column;
        if (m_warnedOnce.insert(std::move(seen)).second)
            warn(table, key, column, value, cutReason(width));
    }

    // ---- Transaction numbers ----

    Status planTransactionNumbers()
    {
        // The journal serves as the key of these warnings, as no line is being written yet and
        // m_lineKey is still empty.
        const auto warnNumber = [this](std::string_view journal, std::string_view number, std::string reason) {
            warn("Transactieregels", journal, "Trnr", number, std::move(reason));
        };
        return m_numbers.plan(m_db, m_job, cutReason(FlatNumbers::kWidth), warnNumber);
    }

    // Every number written otherwise than stored, by journal and number.
    Status reportRenamedNumbers()
    {
        if (m_numbers.renamed() == 0)
            return Status::success();
        std::error_code ec;
        // The block may need room on disk, for which it gets a work folder derived from the folder
        // of the database.
        auto block
            = m_numbers.block(m_db, kOutputCode, m_software, workFolder(fs::absolute(m_database, ec).parent_path()));
        if (!block)
            return block.error();
        // Kept aside until run() knows the outcome. As the block is made before the commit, a
        // failure here also leaves the file uncommitted.
        m_renamingRows = std::move(block->rows);
        return Status::success();
    }

    // Writes the date straight into m_record and fills it up to 10 characters. The failure names
    // the line being assembled, which is one more than the number written.
    Status appendDate(std::string_view stored, std::string_view column)
    {
        if (stored.empty()) {
            appendBlanks(m_record, 10);
            return Status::success();
        }
        const std::size_t start = m_record.size();
        if (!flat::appendDayFirstDate(m_record, stored))
            return Error::make(ErrorKind::Format,
                "Regel " + std::to_string(m_lineCounter + 1) + ": " + std::string(column) + " is geen datum: \""
                    + std::string(stored) + "\"");
        // The minimum keeps the unsigned subtraction from going below zero, which would ask for an
        // enormous number of blanks. A date of 8 characters gets 2.
        m_record.append(10 - std::min<std::size_t>(10, m_record.size() - start), ' ');
        return Status::success();
    }

    static bool withoutBlanksIsTwoDashes(std::string_view text)
    {
        // Blanks may stand anywhere between the dashes. An empty text has no dashes and gives
        // false, so it goes on to appendDate, which writes blanks for it; three dashes give false
        // as well.
        std::size_t dashes = 0;
        for (char c : text) {
            if (c == '-')
                ++dashes;
            else if (c != ' ')
                return false;
        }
        return dashes == 2;
    }

    // A field of the record; what the file's character set lacks is noted.
    bool field(std::string_view value, std::size_t width) { return appendField(m_record, value, width, &m_notes); }

    // The characters the file's set lacks, each named once with its count and
    // first line; and the lines whose bytes read as UTF-8, which a reader
    // that tells the two sets apart by the bytes takes for UTF-8.
    void noteRecordText()
    {
        const bool header = m_lineKey.empty(); // set for every transaction line
        const std::string_view table = header ? "Algemeen" : "Transactieregels";
        const std::string_view key = header ? std::string_view("kopregel") : std::string_view(m_lineKey);
        // Takes the noted text apart into UTF-8 characters: bytes of the form 10xxxxxx continue
        // the character before them. The bytes C5 81 are thus one character of length 2, as 81 &
        // C0 gives 80.
        for (std::size_t i = 0; i < m_notes.outside.size();) {
            std::size_t length = 1;
            while (i + length < m_notes.outside.size()
                && (static_cast<unsigned char>(m_notes.outside[i + length]) & 0xC0) == 0x80)
                ++length;
            auto& seen = m_outside[m_notes.outside.substr(i, length)];
            if (seen.count++ == 0) {
                seen.table = table;
                // Copied, because m_lineKey is overwritten by the next line. The table name can
                // stay a view, since it points at a string literal.
                seen.firstLine.assign(key);
            }
            i += length;
        }
        m_notes.outside.clear();
        // In Windows-1252 the bytes C3 A9 are two characters, yet they are also the valid UTF-8
        // form of "é"; a line with such bytes and no others outside ASCII is counted. The counter
        // goes up only when both tests hold, and its first increase records which line to name.
        if (!flat::isAscii(m_record) && flat::isValidUtf8(m_record) && ++m_linesReadingAsUtf8 == 1) {
            m_firstTableReadingAsUtf8 = table;
            m_firstLineReadingAsUtf8.assign(key);
        }
        // The notes belong to one record. If they were kept, writeRecord would come back here for
        // the next line and charge it with what this one held.
        m_notes.highBytes = false;
    }

    void reportRecordText()
    {
        for (const auto& [character, seen] : m_outside)
            warn(seen.table, seen.firstLine, "tekens", character,
                "geen teken van Windows-1252, de tekenset van het bestand; als \"?\" geschreven ("
                    + std::to_string(seen.count) + " keer)");
        // One warning for all such lines, with their number and the first of them, so that a large
        // file does not use up the list of shown warnings.
        if (m_linesReadingAsUtf8 > 0)
            warn(m_firstTableReadingAsUtf8, m_firstLineReadingAsUtf8, "tekens",
                std::to_string(m_linesReadingAsUtf8) + " regels",
                "de regel is in Windows-1252 ook geldige UTF-8; een lezer die de tekenset per regel aan de bytes "
                "afleest, leest haar tekens buiten ASCII anders (de eerste zulke regel genoemd)");
    }

    // The record, filled up with zero bytes to the line length, and CR LF.
    Status writeRecord()
    {
        // Has to come before the zero bytes and CR LF are added, so that the check sees the fields
        // alone. Records without high bytes skip it, which spares most of the work on plain ASCII
        // data.
        if (m_notes.highBytes)
            noteRecordText();
        // Fills up and never cuts: the 496 bytes of a line get 14 zero bytes, the 274 of the
        // header get 236. With CR LF a record then takes 512 bytes.
        if (m_record.size() < kLineBytes)
            m_record.append(kLineBytes - m_record.size(), '\0');
        m_record += "\r\n";
        return m_out->write(m_record);
    }

    // ---- Failure ----

    // The failure with what its report block shows: the count of lines
    // written and, for a failure other than one of writing, the record being
    // assembled as the line buffer holds it.
    Error located(Error error) const
    {
        error.line = m_lineCounter;
        error.column = 0;
        if (error.file.empty())
            error.file = m_target.string();
        // For a failed write the text of the record explains nothing, so it gets no excerpt.
        if (error.kind != ErrorKind::Io) {
            std::string buffer = m_record;
            // The record may have been completed already, for instance when the failure comes
            // after the last line. Its CR LF is taken off, so the excerpt has the same form for a
            // finished and an unfinished record.
            if (buffer.size() >= 2 && buffer.ends_with("\r\n"))
                buffer.resize(buffer.size() - 2);
            if (buffer.size() < kLineBytes)
                buffer.append(kLineBytes - buffer.size(), '\0');
            error.excerpt = std::move(buffer);
        }
        return error;
    }

    const fs::path m_database;
    const fs::path m_target;
    const std::string m_software;
    JobContext& m_job;
    // Declared before m_numbers, which holds statements on this connection. Members are destroyed
    // in reverse order, so those statements go first; this order should be kept.
    sqlite::Database m_db;
    std::optional<StagedOutputFile> m_out;

    std::string m_record; // the line being assembled
    FieldNotes m_notes;
    // Named by the table and key of the first line that holds them.
    struct OutsideCharacter {
        std::int64_t count = 0;
        std::string_view table;
        std::string firstLine;
    };
    // Keyed by the UTF-8 bytes of the character and sorted by them, so the same data gives the
    // warnings in the same order.
    std::map<std::string, OutsideCharacter> m_outside;
    std::int64_t m_linesReadingAsUtf8 = 0;
    std::string_view m_firstTableReadingAsUtf8;
    std::string m_firstLineReadingAsUtf8;
    std::int64_t m_amountsMade = 0;
    std::string m_header;
    std::size_t m_countOffset = 0;
    std::size_t m_totalsOffset = 0;
    std::int64_t m_expectedLines = 0;
    std::int64_t m_lineCounter = 0;
    std::int64_t m_debitCents = 0;
    std::int64_t m_creditCents = 0;

    std::vector<std::string>& m_errorRows;
    std::vector<ValueWarning> m_warnings;
    std::int64_t m_moreWarnings = 0;
    std::size_t m_lineColumnsWarnedAt = 0;
    // Runs parallel to kLineColumnsNotCarried: the number of written lines with a value in the
    // column at the same index.
    std::int64_t m_lineColumnsHeld[std::size(kLineColumnsNotCarried)] = {};
    std::unordered_set<std::string> m_warnedOnce;
    OtherSides m_otherSides;
    WrittenRows m_accountsWritten;
    WrittenRows m_journalsWritten;
    std::string m_lineKey; // the line being written, as its warnings name it
    FlatNumbers m_numbers;
    ReportRows m_renamingRows;

    // Filled by loadRelations and not resized afterwards, since the indexes refer to places in it
    // and the lookups hand out pointers to its elements.
    std::vector<RelationEntry> m_relations;
    RelationIndex m_exactRelations;
    RelationIndex m_foldedRelations;
};

} // namespace

// The writer lives for this one call; what has to survive it is in the output file and in the
// engine's error rows.
Status WriteADF(ROZazude& engine, JobContext& job)
{
    return FlatWriter(engine, job).run();
}

// Puts the columns that are merely counted after the fixed ones, which is where cFirstNotCarried
// expects them. An empty list means that the table has them all. Ordering by rowid gives the lines
// in stored order, on which the line numbers in the warnings rest.
std::string flatLineStatement(std::span<const std::string_view> absent)
{
    const auto present
        = [absent](std::string_view column) { return std::find(absent.begin(), absent.end(), column) == absent.end(); };
    return kLinesSelect + LinePassNotes::extraColumns(kLineColumnsNotCarried, {}, present, "t") + kLinesFrom
        + " ORDER BY t.rowid";
}

// Makes the writer known to the engine, so it has to run before an export with this output code is
// asked for. The write request is not used: paths, software name and report rows come from the
// engine itself.
void registerFlatAuditfileWriter()
{
    ROZazude::registerWriter(kOutputCode,
        [](ROZazude& engine, const ROZazude::WriteRequest&, JobContext& job) { return WriteADF(engine, job); });
}

} // namespace tallyrin::exports
