// The "MUT" writer of a manual import: a transaction line per row of the
// table, with the account, journal and relation it names.

#include "import/manual_import_rows.h"

#include "core/code_lookups.h"
#include "core/job_context.h"
#include "core/string_helpers.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace tallyrin::import {

using namespace manual;

namespace {

// The index of a name in this list is also its index in RowValues<41> and in the insert of
// m_lines, so the list, that size and the order must change together. The last two names must stay
// last, because kMutationFields cuts them off.
constexpr std::string_view kMutationColumns[] = { "Trnr", "jrnID", "periodNumber", "trDt", "Trdesc", "sourceID",
    "userID", "nr", "accID", "docRef", "effDate", "Settdate", "desc", "amnt", "amntTp", "amntOriginalSign", "recRef",
    "matchKeyID", "custSupID", "invRef", "orderRef", "receivingDocRef", "shipDocRef", "costID", "prodID", "projID",
    "artGrpID", "workCostArrRef", "qntityID", "qntity", "bankAccNr", "bankIdCd", "offsetBankAccNr", "curCode",
    "curAmnt", "vatID", "vatPerc", "vatAmnt", "vatAmntTp", "companyIdent", "fiscalYear" };
// Only the first 39 of the 41 columns can be named by a field code. companyIdent and fiscalYear
// fall outside the search in ruleFor, so a column of the table is never mapped to them;
// putAdministration fills them.
constexpr std::size_t kMutationFields = 39;
// An index found here is used unchanged as an index into the kLedgerColumns row, so both lists
// must run in the same order.
constexpr std::string_view kLedgerFields[]
    = { "accID", "accDesc", "accTp", "leadCode", "leadDescription", "leadReference", "leadCrossRef" };
// The Dagboek columns; the code of the description is "jrnDesc".
constexpr std::string_view kJournalColumns[]
    = { "jrnID", "desc", "jrnTp", "offsetAccID", "bankAccNr", "companyIdent", "fiscalYear" };
// Same order as the first five of kJournalColumns, since an index found here is used there:
// "jrnTp" is 2 in both. The second name differs so that the code "desc" reaches the transaction
// line alone.
constexpr std::string_view kJournalFields[] = { "jrnID", "jrnDesc", "jrnTp", "offsetAccID", "bankAccNr" };
constexpr std::string_view kRelationFields[] = { "custSupID", "CUSTstatus", "custSupName", "contact", "telephone",
    "fax", "eMail", "website", "commerceNr", "taxRegistrationCountry", "taxRegIdent", "relationshipID", "custSupTp",
    "opBalDesc", "opBalTp", "clBalDesc", "clBalTp", "custSupGrpID", "custCreditLimit", "supplierLimit" };
// The 20 names of kRelationFields in the same order, followed by company and year. A name put
// between them would shift every relation value after it.
constexpr std::string_view kRelationMasterColumns[]
    = { "custSupID", "CUSTstatus", "custSupName", "contact", "telephone", "fax", "eMail", "website", "commerceNr",
          "taxRegistrationCountry", "taxRegIdent", "relationshipID", "custSupTp", "opBalDesc", "opBalTp", "clBalDesc",
          "clBalTp", "custSupGrpID", "custCreditLimit", "supplierLimit", "companyIdent", "fiscalYear" };

// What a field code does in a mutation row, worked out once per job.
struct MutationRule {
    enum Kind {
        Skip,
        Amount,
        AmountPlus,
        AmountMinus,
        Quantity,
        JournalDescription,
        LedgerKind,
        Date,
        RelationId,
        RelationName,
        General
    };
    Kind kind = Skip;
    int mutation = -1; // column in kMutationColumns
    // -1 means that the code names no column of that row. One code can have several positions:
    // "accID" is 8 in the line and 0 in the ledger.
    int ledger = -1;
    int journal = -1;
    int relation = -1;
};

// The codes with their own handling are tested before the general search. "amnt" and "qntity" are
// line columns too, and as General they would be stored without number conversion, the amount also
// without its side. A code in none of the lists ends as General with no position, so its cells are
// not stored.
MutationRule ruleFor(std::string_view code)
{
    MutationRule rule;
    if (code.empty() || isLeeg(code))
        return rule;
    if (sameCode(code, "amnt")) {
        rule.kind = MutationRule::Amount;
    } else if (sameCode(code, "amntPlus")) {
        rule.kind = MutationRule::AmountPlus;
    } else if (sameCode(code, "amntMinus")) {
        rule.kind = MutationRule::AmountMinus;
    } else if (sameCode(code, "qntity")) {
        rule.kind = MutationRule::Quantity;
    } else if (sameCode(code, "jrnDesc")) {
        rule.kind = MutationRule::JournalDescription;
    } else if (sameCode(code, "accTp")) {
        rule.kind = MutationRule::LedgerKind;
    } else if (sameCode(code, "custID") || sameCode(code, "suplID")) {
        rule.kind = MutationRule::RelationId;
    } else if (sameCode(code, "custName") || sameCode(code, "suplName")) {
        rule.kind = MutationRule::RelationName;
    } else {
        rule.kind = MutationRule::General;
        rule.mutation = indexOf(std::span(kMutationColumns).first(kMutationFields), code);
        rule.ledger = indexOf(kLedgerFields, code);
        rule.journal = indexOf(kJournalFields, code); // "jrnDesc" never comes here
        rule.relation = indexOf(kRelationFields, code);
        // The positions found above are kept. All three date codes stand among the first 39 line
        // columns, which is why putDate uses rule.mutation without testing it for -1.
        if (sameCode(code, "trDt") || sameCode(code, "effDate") || sameCode(code, "Settdate"))
            rule.kind = MutationRule::Date;
    }
    return rule;
}

// Looked up by name, so these positions follow when a column moves in kMutationColumns.
const int kMutAmount = indexOf(kMutationColumns, "amnt");
const int kMutSide = indexOf(kMutationColumns, "amntTp");
const int kMutQuantity = indexOf(kMutationColumns, "qntity");
const int kMutRelation = indexOf(kMutationColumns, "custSupID");
const int kMutCompany = indexOf(kMutationColumns, "companyIdent");
const int kMutYear = indexOf(kMutationColumns, "fiscalYear");

// The amount and its side: greater than zero is debit, everything else credit,
// stored without its sign.
void putAmount(std::string& own, RowValues<41>& mutation)
{
    // For example "-12.50" is stored as "12.50" with side "C", while "12.50" stays as it is with
    // side "D". The caller's own string is changed, so anything that needs the sign must read it
    // before this call.
    const NumberReading reading = readNumber(own);
    if (reading.value > 0) {
        mutation.put(kMutSide, "D");
    } else {
        // Zero comes here as well, so "-0" becomes "0". Only the first minus sign is taken out.
        const std::size_t minus = own.find('-');
        if (minus != std::string::npos)
            own.erase(minus, 1);
        mutation.put(kMutSide, "C");
    }
    mutation.put(kMutAmount, own);
}

std::string numberText(double value)
{
    char buffer[64];
    // Fifteen significant digits hide the rounding noise of a subtraction: 0.3 - 0.1 gives "0.2"
    // and not 0.19999999999999998. The result uses a decimal point in any locale and fits easily
    // in 64 characters, so the error code is not looked at.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, end.ptr);
}

// The rows one table row becomes: its transaction line and the account,
// journal and relation it names, each mapped, completed and inserted in turn.
class MutationRows {
public:
    // Lines are inserted plainly, so every row gives its own line. The master rows use OR IGNORE
    // because many lines name the same account, journal or relation; where the table has a unique
    // key, the first row stored for it stays.
    MutationRows(
        sqlite::Database& db, const MappedTable& rows, const Administration& administration, WriteReport& report)
        : m_table(*rows.table)
        , m_administration(administration)
        , m_report(report)
        , m_unreadable(report)
        , m_lines(db, "INSERT INTO", "Transactieregels", kMutationColumns)
        , m_ledgers(db, "INSERT OR IGNORE INTO", "Grootboek", kLedgerColumns)
        , m_journals(db, "INSERT OR IGNORE INTO", "Dagboek", kJournalColumns)
        , m_relations(db, "INSERT OR IGNORE INTO", "Relaties", kRelationMasterColumns)
    {
        const std::vector<std::string>& codes = *rows.fieldCodes;
        // The walk of a row ends after the table's last column.
        m_walked = std::min<std::size_t>(codes.size(), static_cast<std::size_t>(m_table.colcount()));
        for (std::size_t c = 0; c < m_walked; ++c)
            m_rules.push_back(ruleFor(codes[c]));
        // One text per walked column, sized once, so that two date columns in the same row do not
        // overwrite each other's text before the insert.
        m_dateTexts.resize(m_walked);
    }

    // Table row r as its line and master rows, stored.
    Status write(std::int64_t r)
    {
        // The order matters: the net amount needs both its columns read, the journal check needs
        // to know what the cells supplied, and the insert needs all of it.
        mapCells(r);
        if (m_plusMinus)
            putNetAmount(r);
        putOwnJournalWhenNone();
        putAdministration();
        return insertRows();
    }

private:
    // Each mapped cell of row r into the columns its field code names.
    void mapCells(std::int64_t r)
    {
        // The row values and amount texts are members reused for each row, so anything not cleared
        // here would carry over from the previous row into this one.
        m_mutation.clear();
        m_ledger.clear();
        m_journal.clear();
        m_relation.clear();
        m_plusMinus = false;
        m_plusText.clear();
        m_minusText.clear();
        m_plusColumn = 0;
        m_minusColumn = 0;
        for (std::size_t c = 0; c < m_walked; ++c) {
            const MutationRule& rule = m_rules[c];
            if (rule.kind == MutationRule::Skip)
                continue;
            // Rules count from 0, table columns from 1.
            const auto column = static_cast<std::int64_t>(c) + 1;
            const std::string_view value = trimmed(m_table.cellView(r, column));
            switch (rule.kind) {
            case MutationRule::Amount:
                m_amountText = manualNumberText(value);
                // Checked before putAmount, which may remove the minus sign from this same string.
                m_unreadable.check(m_amountText, m_table, r, column);
                putAmount(m_amountText, m_mutation);
                break;
            case MutationRule::AmountPlus:
                // Only remembered here, because the other amount column may still follow;
                // putNetAmount combines them after the walk. If two columns carry this code, the
                // last one counts.
                m_plusMinus = true;
                m_plusText = manualNumberText(value);
                m_plusColumn = column;
                break;
            case MutationRule::AmountMinus:
                m_plusMinus = true;
                m_minusText = manualNumberText(value);
                m_minusColumn = column;
                break;
            case MutationRule::Quantity:
                m_quantityText = manualNumberText(value);
                m_unreadable.check(m_quantityText, m_table, r, column);
                m_mutation.put(kMutQuantity, m_quantityText);
                break;
            case MutationRule::JournalDescription:
                // Position 1 is "desc" in kJournalColumns.
                m_journal.put(1, value);
                break;
            case MutationRule::Date:
                putDate(rule, c, r, value);
                break;
            case MutationRule::LedgerKind:
                m_kindText = codes::sGrootboeksoort(value);
                m_ledger.put(2, m_kindText);
                break;
            case MutationRule::RelationId:
                // Customer and supplier codes share one relation column. Skipping empty cells lets
                // a row with custID "1001" and an empty suplID keep 1001.
                if (!value.empty()) {
                    m_relation.put(0, value);
                    m_mutation.put(kMutRelation, value);
                }
                break;
            case MutationRule::RelationName:
                if (!value.empty())
                    m_relation.put(m_relationName, value);
                break;
            case MutationRule::General:
                // Not exclusive: "jrnID" goes to the line and to the journal, "custSupID" to the
                // line and to the relation. Unlike the relation codes above, empty cells are put
                // as well.
                if (rule.mutation >= 0)
                    m_mutation.put(rule.mutation, value);
                if (rule.ledger >= 0)
                    m_ledger.put(rule.ledger, value);
                if (rule.journal >= 0)
                    m_journal.put(rule.journal, value);
                if (rule.relation >= 0)
                    m_relation.put(rule.relation, value);
                break;
            case MutationRule::Skip:
                break;
            }
        }
    }

    // A date cell as "yyyy-mm-dd"; one in no known form is stored as read
    // and reported.
    void putDate(const MutationRule& rule, std::size_t c, std::int64_t r, std::string_view value)
    {
        std::optional<std::string> date = manualDateText(value);
        if (value.empty() || !date) {
            if (!value.empty()) {
                // The count goes on for every unreadable date, while the list of examples stops at
                // kReportedValues. An empty cell is not counted.
                ++m_report.unreadableDateCount;
                if (m_report.unreadableDates.size() < kReportedValues)
                    m_report.unreadableDates.push_back("rij " + std::to_string(r) + ", kolom "
                        + m_table.GetHead(static_cast<std::int64_t>(c) + 1) + ": " + std::string(value));
            }
            m_mutation.put(rule.mutation, value);
            return;
        }
        m_dateTexts[c] = std::move(*date);
        m_mutation.put(rule.mutation, m_dateTexts[c]);
    }

    // Debit and credit columns: the net amount with its side.
    void putNetAmount(std::int64_t r)
    {
        m_unreadable.check(m_plusText, m_table, r, m_plusColumn);
        m_unreadable.check(m_minusText, m_table, r, m_minusColumn);
        // Both cells empty gives an empty amount, not "0".
        if (m_plusText.empty() && m_minusText.empty()) {
            m_netText.clear();
        } else if (m_minusText.empty() || readNumber(m_minusText).value == 0) {
            // With one side empty or zero the other side's text is used directly, so its digits do
            // not pass through a double.
            m_netText = m_plusText.empty() ? "0" : m_plusText;
        } else if (m_plusText.empty() || readNumber(m_plusText).value == 0) {
            // The minus text cannot be empty here, as the branch above takes that case, so its
            // first character exists. A credit of "250" becomes "-250" and ends as 250 "C"; a
            // credit of "-50" becomes "50" and ends as 50 "D".
            m_netText = m_minusText[0] == '-' ? m_minusText.substr(1) : "-" + m_minusText;
        } else {
            // Debit 30 and credit 100 give "-70", which putAmount stores as 70 with side "C".
            m_netText = numberText(readNumber(m_plusText).value - readNumber(m_minusText).value);
        }
        putAmount(m_netText, m_mutation);
    }

    // A line without a journal goes to the import's own journal, so that
    // every export that reads lines by journal writes it.
    void putOwnJournalWhenNone()
    {
        // A mapped journal column with an empty cell counts as no journal too.
        if (m_mutation.has(m_journalOfLine) && !m_mutation.value[static_cast<std::size_t>(m_journalOfLine)].empty())
            return;
        m_mutation.put(m_journalOfLine, kManualJournalID);
        // The journal row is filled along with the line, so that insertRows also offers the
        // journal the line refers to.
        m_journal.put(0, kManualJournalID);
        m_journal.put(1, kManualJournalDesc);
        m_journal.put(2, "Z");
    }

    // The administration's company and year on every row, and the relation's status.
    void putAdministration()
    {
        m_mutation.put(kMutCompany, m_administration.companyIdent);
        m_mutation.put(kMutYear, m_administration.fiscalYear);
        m_ledger.put(m_ledgerCompany, m_administration.companyIdent);
        // The year is taken to be the column right after the company, here and for the two rows
        // below, so these names must stay adjacent in their lists.
        m_ledger.put(m_ledgerCompany + 1, m_administration.fiscalYear);
        m_journal.put(m_journalCompany, m_administration.companyIdent);
        m_journal.put(m_journalCompany + 1, m_administration.fiscalYear);
        m_relation.put(m_relationCompany, m_administration.companyIdent);
        m_relation.put(m_relationCompany + 1, m_administration.fiscalYear);
        m_relation.put(m_relationStatus, "C");
    }

    // The line, and each master row that has its key.
    Status insertRows()
    {
        if (Status s = m_lines.insert(m_mutation); !s.ok())
            return s;
        // Company and year are filled in on every row, so only the key at position 0 tells whether
        // the table row named an account; the same holds for journal and relation.
        if (m_ledger.has(0) && !m_ledger.value[0].empty()) {
            if (Status s = m_ledgers.insert(m_ledger); !s.ok())
                return s;
        }
        if (m_journal.has(0) && !m_journal.value[0].empty()) {
            if (Status s = m_journals.insert(m_journal); !s.ok())
                return s;
        }
        if (m_relation.has(0) && !m_relation.value[0].empty()) {
            if (Status s = m_relations.insert(m_relation); !s.ok())
                return s;
        }
        return Status::success();
    }

    const Dataset& m_table;
    const Administration& m_administration;
    WriteReport& m_report;
    UnreadableNumbers m_unreadable;
    InsertStatements m_lines;
    InsertStatements m_ledgers;
    InsertStatements m_journals;
    InsertStatements m_relations;
    std::size_t m_walked = 0;
    std::vector<MutationRule> m_rules;

    // Each size equals the length of its column list, company and year included.
    RowValues<41> m_mutation;
    RowValues<9> m_ledger;
    RowValues<7> m_journal;
    RowValues<22> m_relation;
    std::string m_amountText, m_quantityText, m_kindText, m_plusText, m_minusText, m_netText;
    std::vector<std::string> m_dateTexts;
    bool m_plusMinus = false;
    std::int64_t m_plusColumn = 0;
    std::int64_t m_minusColumn = 0;
    const int m_journalOfLine = indexOf(kMutationColumns, "jrnID");
    const int m_ledgerCompany = indexOf(kLedgerColumns, "companyIdent");
    const int m_journalCompany = indexOf(kJournalColumns, "companyIdent");
    const int m_relationCompany = indexOf(kRelationMasterColumns, "companyIdent");
    const int m_relationStatus = indexOf(kRelationMasterColumns, "CUSTstatus");
    const int m_relationName = indexOf(kRelationMasterColumns, "custSupName");
};

} // namespace

// All lines and master rows go into one transaction that is committed after the last row. A cancel
// or a failed insert returns before the commit.
Result<WriteReport> SchrijfTransactieData(const std::filesystem::path& database, const MappedTable& rows,
    const Administration& administration, JobContext& job)
{
    WriteReport report;
    auto db = connect(database);
    if (!db)
        return db.error();
    sqlite::Transaction transaction(*db);
    if (!transaction.beginStatus().ok())
        return transaction.beginStatus().error();
    // Declared after the transaction and the connection, so its statements are destroyed before
    // either of them.
    MutationRows mutations(*db, rows, administration, report);

    const Dataset& table = *rows.table;
    const std::int64_t rowcount = table.rowcount();
    // Progress counts from 0 while rows count from 1: with 5 rows the total is 4 and current runs
    // from 0 to 4.
    job.total = rowcount - 1;
    for (std::int64_t r = 1; r <= rowcount; ++r) {
        job.current = r - 1;
        if (job.cancelRequested())
            return Error::cancelled();
        if (leftOut(table, r))
            continue;
        if (Status s = mutations.write(r); !s.ok())
            return s.error();
        ++report.rowsWritten;
    }
    job.current = rowcount - 1;
    if (Status s = transaction.commit(); !s.ok())
        return s.error();
    return report;
}

} // namespace tallyrin::import
