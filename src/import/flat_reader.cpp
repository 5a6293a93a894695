/*
 * Reads a fixed-column text auditfile into the financial tables of the working database, in one
 * transaction per file. The first line must carry the identification and gives the company, the
 * year and the general data; the lines after it are transaction lines, each cut into fields by
 * position. Transaction lines wait in a small array and are stored a batch at a time, while the
 * journals, accounts and relations they mention are collected in memory, first mention first, and
 * stored after the last line. The header must therefore be handled before any line, because it
 * binds the company and year that all line inserts share. Suspect dates and amounts become
 * warnings and do not stop the import; a failing statement, a read error or a cancel ends the file
 * before its commit.
 */
#include "import/flat_reader.h"

#include "core/code_lookups.h"
#include "core/error_report.h"
#include "core/flat_text.h"
#include "core/flat_values.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "database/conversion_engine.h"
#include "database/maintenance_connection.h"
#include "database/type_detection.h"
#include "import/financial_xml_reader.h"
#include "import/flat_line_reader.h"
#include "import/text_set.h"
#include "import/value_checks.h"
#include "platform/sqlite.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace tallyrin::import {

namespace {

namespace fs = std::filesystem;
using flat::amountWithUpToFourDecimals;
using flat::FlatLine;
using flat::leadingNumber;
using flat::sADFbedrag;
using flat::sADFdatum;

// Compared without regard to case, and only against the start of the first line.
constexpr std::string_view kIdentification = "CLAIR1.00.00";
constexpr std::string_view kUnknownJournal = "UNKNOWN";
constexpr std::string_view kUnknownJournalDescription = "Onbekend / geen dagboek omschrijving";
// Measured on the line as read. A shorter line is still stored; its number goes into m_shortLines
// for the error report.
constexpr std::size_t kFullLineLength = 316; // a shorter transaction line is reported
// The records' bytes in a file of a byte a character: the header's and a line's.
constexpr std::size_t kHeaderRecordBytes = 274;
// The last field of a line starts at column 482 and is 15 wide, so it ends at column 482 + 15 - 1
// = 496.
constexpr std::size_t kLineRecordBytes = 496;

// Every statement the reader runs on the working database; a test prepares
// each on a fresh financial database, so a misspelt name never waits for a file.
constexpr std::string_view kInsertLineSql
    = "INSERT INTO Transactieregels (jrnID, Trnr, periodNumber, trDt, sourceID, userID, nr, accID, effDate, "
      "docRef, costID, prodID, \"desc\", curCode, vatID, custSupID, amnt, amntTp, amntOriginalSign, "
      "companyIdent, fiscalYear) VALUES (?1, ?2, ?3, ?4, '', '', ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
      "?14, "
      "?15, ?16, 'P', ?17, ?18)";
// OR IGNORE keeps a row that is already there, so an account stored from an earlier file of the
// same import does not make this one fail. The journal, relation and address inserts rely on the
// same rule.
constexpr std::string_view kInsertAccountSql = "INSERT OR IGNORE INTO Grootboek (accID, accDesc, accTp, leadCode, "
                                               "companyIdent, fiscalYear) VALUES (?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertJournalSql
    = "INSERT OR IGNORE INTO Dagboek (jrnID, \"desc\", jrnTp, companyIdent, fiscalYear) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kInsertRelationSql = "INSERT OR IGNORE INTO Relaties (custSupID, CUSTstatus, custSupName, "
                                                "taxRegIdent, custSupTp, companyIdent, fiscalYear) VALUES (?, 'C', "
                                                "?, ?, ?, ?, ?)";
constexpr std::string_view kInsertAddressSql
    = "INSERT OR IGNORE INTO Adressen (custSupID, ADRESsoort, ADRESstatus, streetname, city, postalCode, country, "
      "companyIdent, fiscalYear) VALUES (?, 'S', 'C', ?, ?, ?, ?, ?, ?)";
// The address of the administration itself, taken from the header and kept apart from the
// relations' addresses by the fixed id '****'.
constexpr std::string_view kInsertOwnAddressSql = "INSERT OR IGNORE INTO Adressen (custSupID, ADRESsoort, ADRESstatus, "
                                                  "streetname, city, companyIdent) VALUES ('****', 'S', 'C', ?, ?, ?)";
constexpr std::string_view kInsertGeneralSql
    = "INSERT INTO Algemeen (ADFtype, sourceFileName, softwareDesc, companyIdent, fiscalYear, startDate, endDate, "
      "taxRegIdent, companyName, dateCreated, curCode) VALUES ('1.0', ?, ?, ?, ?, ?, ?, ?, ?, ?, 'EUR')";
// The file is written month first: month and day change places in every date
// of this file's lines.
constexpr std::string_view kSwapDaysAndMonthsSql
    = "UPDATE Transactieregels SET "
      "trDt = substr(trDt, 1, 5) || substr(trDt, 9, 2) || substr(trDt, 5, 3), "
      "effDate = substr(effDate, 1, 5) || substr(effDate, 9, 2) || substr(effDate, 5, 3) "
      "WHERE rowid > ?";
// The insert for several lines is not listed: linesInsertSql builds it from kInsertLineSql, so it
// names the same table and columns.
constexpr std::string_view kStatements[] = { kInsertLineSql, kInsertAccountSql, kInsertJournalSql, kInsertRelationSql,
    kInsertAddressSql, kInsertOwnAddressSql, kInsertGeneralSql, kSwapDaysAndMonthsSql };

// Lines are stored this many at a time, by one statement.
constexpr int kLinesPerInsert = 16;
// The values of kInsertLineSql for every line but the file's company and year.
constexpr int kLineParameters = 16;

// kInsertLineSql for `rows` lines: each line's values numbered after the one
// before's, the company and year after all of them.
std::string linesInsertSql(int rows)
{
    const std::string_view sql = kInsertLineSql;
    // The search text is nine characters long, so adding 8 lands on its opening parenthesis. The
    // values part then runs from "(" to ")" and can be repeated as a whole for each row.
    const std::size_t open = sql.find(" VALUES (") + 8;
    const std::string_view values = sql.substr(open);
    std::string out(sql.substr(0, open));
    for (int row = 0; row < rows; ++row) {
        if (row)
            out += ", ";
        // Copies the values text character by character and renumbers each parameter. The literals
        // in it contain no question mark, so every "?" found here starts a parameter.
        for (std::size_t i = 0; i < values.size(); ++i) {
            out += values[i];
            if (values[i] != '?')
                continue;
            // Takes all digits of the number together, so "?16" is read as 16 and not as 1
            // followed by a stray 6.
            int n = 0;
            while (i + 1 < values.size() && values[i + 1] >= '0' && values[i + 1] <= '9')
                n = 10 * n + (values[++i] - '0');
            // With 16 rows, ?1 of the second row becomes 1 + 16 = ?17 and ?16 of the last row
            // becomes 16 + 240 = ?256. The company and year, ?17 and ?18, become ?257 and ?258 in
            // every row, so binding them once serves all rows.
            out += std::to_string(n <= kLineParameters ? n + row * kLineParameters : n + (rows - 1) * kLineParameters);
        }
    }
    return out;
}

struct Journal {
    std::string id;
    std::string description;
};

// The codes as they stand in the file; storeAccountsAndJournals converts the kind when it stores
// the row.
struct Account {
    std::string id;
    std::string kind;
    std::string leadCode;
    std::string description;
};

// One relation with its address, filled from the first line that mentions it. The kind and the
// country are still the file's codes; storeRelations converts them.
struct Relation {
    std::string id;
    std::string kind;
    std::string taxRegIdent;
    std::string name;
    std::string street;
    std::string postalCode;
    std::string city;
    std::string country;
};

// Looks at the first four characters only: "2023" and "2023 extra" both pass, "23" and "20-3" do
// not.
bool isFourDigitYear(std::string_view text)
{
    if (text.size() < 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// The length test comes first so that substr compares a full-length piece; a shorter line is
// simply no match.
bool startsWithIdentification(const FlatLine& line)
{
    if (line.length() < kIdentification.size())
        return false;
    return equalsNoCase(line.text().substr(0, kIdentification.size()), kIdentification);
}

// Pads on the left and never cuts: 7 in 3 digits gives "007", 1234 in 3 digits stays "1234".
std::string zeroPadded(std::int64_t number, std::size_t digits)
{
    std::string text = std::to_string(number);
    if (text.size() < digits)
        text.insert(0, digits - text.size(), '0');
    return text;
}

// A line read and not stored yet, with the values it is stored with.
struct WaitingLine {
    // The views below point into this line's text, so a slot may be filled again only after its
    // row has been stored.
    FlatLine line;
    std::int64_t number = 0; // in the file
    std::string_view journal; // in `line` or a constant
    std::string_view account; // in `line`
    std::string period;
    std::string trDt;
    std::string effDate;
    std::string relationId;
    std::string amount;
    bool debit = true;
};

// Reads a single file: the counters, the collected ids and the connection all belong to one call
// of run. The constructor only keeps references, so the caller's objects must outlive the reader.
class FlatReader {
public:
    FlatReader(const fs::path& file, const FlatReadOptions& options, bool& usaDate, JobContext& job,
        ValueWarnings& warnings, std::vector<std::string>& errorRows)
        : m_file(file)
        , m_options(options)
        , m_usaDate(usaDate)
        , m_job(job)
        , m_warnings(warnings)
        , m_errorRows(errorRows)
    {
    }

    Status run(const fs::path& database)
    {
        // Reset for each file, so a month-first file does not cause the dates of the next one to
        // be swapped.
        m_usaDate = false;
        std::error_code ec;
        // The error code overload does not throw, so a missing path and a folder both end in this
        // error, before the database is opened.
        if (!fs::is_regular_file(m_file, ec))
            return Error::make(ErrorKind::Io, "Het bestand bestaat niet: " + m_file.string(), m_file.string());
        auto opened = database::openWorking(database, database::Access::Build);
        if (!opened)
            return Error::make(ErrorKind::Database,
                "De werkdatabase kan niet geopend worden: " + opened.error().message, m_file.string());
        m_db = std::move(opened.value());
        // The settings of every import's connection: the file is read in one
        // transaction, which a failure rolls back.
        if (Status prepared = prepareImportConnection(m_db); !prepared)
            return Error::make(ErrorKind::Database,
                "De werkdatabase kan niet geopend worden: " + prepared.error().message, m_file.string());
        // The callback holds a pointer to m_db. It is cleared as soon as readFile returns,
        // whatever the status, because the connection disappears with this object.
        m_job.setInterrupter([db = &m_db] { db->interrupt(); });
        Status status = readFile();
        m_job.clearInterrupter();
        return status;
    }

private:
    Status readFile()
    {
        // Begun after prepareImportConnection, since SQLite does not change its journal mode or
        // synchronous setting inside a transaction. Each early return below leaves the scope
        // without a commit, so nothing of the file remains.
        sqlite::Transaction transaction(m_db);
        if (!transaction.active())
            return failed(transaction.beginStatus().error());
        if (Status prepared = prepare(); !prepared)
            return failed(prepared.error());
        // Remembers the highest rowid before this file's lines are added. The month and day swap
        // later touches higher rowids only, so lines stored from earlier files keep their dates.
        auto lastRow = m_db.scalar("SELECT coalesce(max(rowid), 0) FROM Transactieregels");
        if (!lastRow)
            return failed(lastRow.error());
        const std::int64_t rowsBefore = lastRow.value() && std::holds_alternative<std::int64_t>(**lastRow)
            ? std::get<std::int64_t>(**lastRow)
            : 0;

        auto reader = FlatLineReader::open(m_file);
        if (!reader)
            return failed(reader.error());
        std::string_view bytes;
        while (reader->next(bytes)) {
            ++m_lineCounter;
            if (m_lineCounter == 1 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
                bytes.remove_prefix(3); // a byte order mark is no part of the line
            // The index stays within the array because readTransactionLine empties it as soon as
            // it is full. The header also uses slot 0 but is not counted as waiting, so the first
            // transaction line takes that slot over.
            m_read = &m_waiting[m_waitingCount];
            m_read->line.assign(bytes, m_lineCounter == 1 ? kHeaderRecordBytes : kLineRecordBytes);
            m_read->number = m_lineCounter;
            // The header is exempt, as its record is shorter than a full transaction line. The
            // numbers are gathered as text, for example "12 | 57 | ".
            if (m_read->line.length() < kFullLineLength && m_lineCounter > 1) {
                m_shortLines += std::to_string(m_lineCounter);
                m_shortLines += " | ";
            }
            if (m_lineCounter == 1) {
                // Returned without going through failed(), so this error carries the file but no
                // line number or excerpt.
                if (!startsWithIdentification(m_read->line))
                    return Error::make(ErrorKind::Format,
                        "De eerste regel begint niet met \"" + std::string(kIdentification)
                            + "\"; het bestand is niet ingelezen.",
                        m_file.string());
                if (Status header = readHeader(); !header)
                    return failed(header.error());
            } else {
                if (Status line = readTransactionLine(); !line)
                    return failed(line.error());
                m_job.current.store(m_lineCounter - 1, std::memory_order_relaxed);
            }
            if (m_job.cancelRequested())
                return cancelled();
        }
        // next() returns false at the end of the file and after a read error alike. Without this
        // test, a file that broke off halfway would be committed as if it were complete.
        if (reader->failed())
            return failed(reader->error());
        // Stores the last lines, fewer than a full batch, which are still waiting when the file
        // ends.
        if (Status stored = storeWaitingLines(); !stored)
            return failed(stored.error());

        m_job.status.set("GRB");
        if (Status stored = storeAccountsAndJournals(); !stored)
            return failed(stored.error());
        m_job.status.set("REL");
        if (Status stored = storeRelations(); !stored)
            return failed(stored.error());
        // Has to wait until all lines are stored: the flag is handed to sADFdatum at line after
        // line, so the order may become known only after earlier rows were written. A stored
        // "2023-31-12" becomes "2023-12-31".
        if (m_usaDate) {
            auto swap = m_db.prepare(kSwapDaysAndMonthsSql);
            if (!swap)
                return failed(swap.error());
            if (Status swapped = swap->bind(1, rowsBefore).run(); !swapped)
                return failed(swapped.error());
        }
        // The last moment at which a cancel still undoes the file; the next step makes it
        // permanent.
        if (m_job.cancelRequested())
            return cancelled();
        if (Status committed = transaction.commit(); !committed)
            return failed(committed.error());

        // After the commit, so the short lines are reported only for a file that was really
        // stored.
        if (!m_shortLines.empty())
            reportShortLines();
        return Status::success();
    }

    // Prepares the statements that run many times. Those for the general row, the own address and
    // the date swap run at most once per file and are prepared where they are used.
    Status prepare()
    {
        struct Wanted {
            sqlite::Statement* statement;
            std::string_view sql;
        };
        const Wanted wanted[] = {
            { &m_insertLine, kInsertLineSql },
            { &m_insertLines, m_insertLinesSql },
            { &m_insertAccount, kInsertAccountSql },
            { &m_insertJournal, kInsertJournalSql },
            { &m_insertRelation, kInsertRelationSql },
            { &m_insertAddress, kInsertAddressSql },
        };
        for (const Wanted& w : wanted) {
            auto statement = m_db.prepare(w.sql);
            if (!statement)
                return statement.error();
            *w.statement = std::move(statement.value());
        }
        return Status::success();
    }

    // Handles the first line. It must run after prepare(), because it binds values to the two line
    // inserts.
    Status readHeader()
    {
        const FlatLine& l = m_read->line;
        // The company comes from the first of these that applies: the unique number from the
        // options, the file's own field, the default from the options.
        std::string company(l.field(63, 20));
        if (!m_options.uniqueCompanyIdent.empty())
            company = m_options.uniqueCompanyIdent;
        if (company.empty())
            company = m_options.defaultCompanyIdent;
        m_company = company;

        // Without a usable year m_year stays empty, and the general row gets null for the year and
        // for both period dates. With "2023" the period runs from 2023-01-01 to 2023-12-31.
        const std::string_view yearField = l.field(83, 15);
        const bool hasYear = isFourDigitYear(yearField);
        m_year = hasYear ? std::string(yearField.substr(0, 4)) : std::string();

        // The expected number of lines, for the progress display only. Fractions are cut off and a
        // negative number becomes 0.
        m_job.total.store(static_cast<std::int64_t>(std::max(0.0, std::floor(leadingNumber(l.field(223, 10))))));
        m_job.status.set("TRAN");

        // The 60 columns from 163 cover both address fields, 163 to 192 and 193 to 222, so one
        // filled field is enough for a row.
        if (!l.field(163, 60).empty()) {
            auto own = m_db.prepare(kInsertOwnAddressSql);
            if (!own)
                return own.error();
            if (Status stored = own->bind(1, l.field(163, 30)).bind(2, l.field(193, 30)).bind(3, m_company).run();
                !stored)
                return stored;
        }

        auto general = m_db.prepare(kInsertGeneralSql);
        if (!general)
            return general.error();
        general->bind(1, m_file.filename().string()).bind(2, l.field(13, 50)).bind(3, m_company);
        if (hasYear)
            general->bind(4, m_year).bind(5, m_year + "-01-01").bind(6, m_year + "-12-31");
        else
            general->bind(4, nullptr).bind(5, nullptr).bind(6, nullptr);
        general->bind(7, l.field(98, 15)).bind(8, l.field(113, 50)).bind(9, sADFdatum(l.field(233, 10), m_usaDate));
        if (Status stored = general->run(); !stored)
            return stored;
        // Bound once for the whole file: bindLine sets only the 16 values of a line, so these must
        // stay bound from run to run. They are ?17 and ?18 in the single insert, ?257 and ?258 in
        // the insert for 16 lines.
        m_insertLine.bind(kLineParameters + 1, m_company).bind(kLineParameters + 2, m_year);
        m_insertLines.bind(kLinesPerInsert * kLineParameters + 1, m_company)
            .bind(kLinesPerInsert * kLineParameters + 2, m_year);
        return Status::success();
    }

    // Reads the line just read; it is stored with the lines waiting, or with
    // the ones after it.
    Status readTransactionLine()
    {
        WaitingLine& w = *m_read;
        const FlatLine& l = w.line;

        // Lines without a journal code share one substitute journal. Its description comes from
        // the first such line, or is the standard text if that line has none.
        std::string_view journal = l.field(1, 20);
        if (journal.empty()) {
            journal = kUnknownJournal;
            if (m_journalIds.add(journal)) {
                std::string_view description = l.field(21, 30);
                if (description.empty())
                    description = kUnknownJournalDescription;
                m_journals.push_back({ std::string(journal), std::string(description) });
            }
        } else if (m_journalIds.add(journal)) {
            m_journals.push_back({ std::string(journal), std::string(l.field(21, 30)) });
        }

        // The description, kind and lead code are kept from the first line with this account;
        // different values on later lines are ignored.
        const std::string_view account = l.field(101, 15);
        if (m_accountIds.add(account))
            m_accounts.push_back({ std::string(account), std::string(l.field(116, 5)), std::string(l.field(121, 15)),
                std::string(l.field(136, 30)) });

        // A line without a relation is normal and adds nothing to the collected relations.
        const std::string_view relation = l.field(346, 15);
        if (!relation.empty() && m_relationIds.add(relation))
            m_relations.push_back({ std::string(relation), std::string(l.field(361, 5)),
                withoutChars(l.field(366, 16), "."), std::string(l.field(382, 30)), std::string(l.field(412, 30)),
                std::string(l.field(442, 10)), std::string(l.field(452, 30)), std::string(l.field(482, 15)) });

        w.period = m_options.normalisePeriods ? codes::sPeriode(l.field(51, 5)) : std::string(l.field(51, 5));
        convertDate(l.field(166, 10), w.effDate);
        convertDate(l.field(91, 10), w.trDt);
        // Both checks come before the fallback below, so each one judges the text converted from
        // its own field and not a date borrowed from the other.
        checkDate(91, l.field(91, 10), w.trDt, "trDt");
        checkDate(166, l.field(166, 10), w.effDate, "effDate");
        // A line without a transaction date gets its effective date instead.
        if (w.trDt.empty())
            w.trDt = w.effDate;
        // The slot still holds the id of an earlier line, and the code below appends to it, so it
        // must be emptied first.
        w.relationId.clear();
        if (!relation.empty()) {
            // storeRelations also puts the converted kind in front of the id under this option.
            // Changing one side alone would leave lines pointing at relation ids that do not
            // exist.
            if (m_options.addRelationType)
                w.relationId = codes::sRelatiesoort(l.field(361, 5));
            w.relationId += relation;
        }
        storeAmount(w, l.field(286, 16), l.field(302, 16));

        // Views into this slot's own text or a constant, not copies; they hold because the slot is
        // left alone until storeWaitingLines has run.
        w.journal = journal;
        w.account = account;
        // The batch is full at 16 lines and is stored at once, which frees slot 0 for the next
        // line.
        if (++m_waitingCount == m_waiting.size())
            return storeWaitingLines();
        return Status::success();
    }

    // Every value lives until its line is stored: bound without a copy.
    static void bindLine(sqlite::Statement& s, int first, const WaitingLine& w)
    {
        const FlatLine& l = w.line;
        // The offsets 1 to 16 follow ?1 to ?16 of kInsertLineSql and must change together with it.
        // `first` is 0 for the single insert; in the batch the third line has first = 32 and fills
        // ?33 to ?48.
        s.bindStatic(first + 1, w.journal)
            .bindStatic(first + 2, l.field(56, 10))
            .bindStatic(first + 3, w.period)
            .bindStatic(first + 4, w.trDt)
            .bindStatic(first + 5, l.field(66, 5))
            .bindStatic(first + 6, w.account)
            .bindStatic(first + 7, w.effDate)
            .bindStatic(first + 8, l.field(176, 15))
            .bindStatic(first + 9, l.field(211, 15))
            .bindStatic(first + 10, l.field(241, 15))
            .bindStatic(first + 11, l.field(256, 30))
            .bindStatic(first + 12, l.field(323, 10))
            .bindStatic(first + 13, l.field(318, 5))
            .bindStatic(first + 14, w.relationId)
            .bindStatic(first + 15, w.amount)
            .bindStatic(first + 16, w.debit ? std::string_view("D") : std::string_view("C"));
    }

    // Stores the lines waiting, all by one statement when they are as many as
    // it takes. When that fails, which stores none of them, they are stored
    // one by one, so that a failure names its own line.
    Status storeWaitingLines()
    {
        const std::size_t count = m_waitingCount;
        // Cleared before storing, so the array counts as empty however this call ends; the loops
        // below use the saved count.
        m_waitingCount = 0;
        // The large statement has parameters for exactly 16 lines, so a smaller remainder goes
        // straight to the single insert.
        if (count == m_waiting.size()) {
            for (std::size_t i = 0; i < count; ++i)
                bindLine(m_insertLines, static_cast<int>(i) * kLineParameters, m_waiting[i]);
            if (m_insertLines.run().ok())
                return Status::success();
        }
        for (std::size_t i = 0; i < count; ++i) {
            bindLine(m_insertLine, 0, m_waiting[i]);
            if (Status stored = m_insertLine.run(); !stored) {
                m_read = &m_waiting[i];
                return stored;
            }
        }
        return Status::success();
    }

    // A date field as sADFdatum converts it, into `out`. The usual form
    // "dd-mm-yyyy" is turned around here; any other goes through sADFdatum.
    void convertDate(std::string_view field, std::string& out)
    {
        // Only the length, the dashes and plain ASCII are tested, which makes bytes and characters
        // the same here. Letters in place of digits are turned around too; checkDate then lists
        // the result.
        if (field.size() == 10 && field[2] == '-' && field[5] == '-' && flat::isAscii(field)) {
            out.resize(10);
            char* p = out.data();
            // "31-12-2023" becomes "2023-12-31": the year is copied from offset 6, the middle pair
            // from offset 3 and the first pair from offset 0. The flag m_usaDate is not consulted
            // or changed on this path.
            std::memcpy(p, field.data() + 6, 4);
            p[4] = '-';
            std::memcpy(p + 5, field.data() + 3, 2);
            p[7] = '-';
            std::memcpy(p + 8, field.data(), 2);
            return;
        }
        out = sADFdatum(field, m_usaDate);
    }

    // The line's amount and side from its debit and credit fields: the
    // difference, without its sign, with two to four decimals.
    void storeAmount(WaitingLine& w, std::string_view debitField, std::string_view creditField)
    {
        // Both fields must have the plain form for the whole-number route; one unusual field sends
        // both through the floating-point route below.
        const auto debitCents = plainCents(debitField);
        const auto creditCents = plainCents(creditField);
        if (debitCents && creditCents) {
            // Whole hundredths give the same text as the difference of the
            // numbers: far below 10^10 neither loses a hundredth.
            const std::int64_t difference = *debitCents - *creditCents;
            w.amount.clear();
            appendCents(w.amount, difference < 0 ? -difference : difference);
            // With debit "100,00" and credit "250,50" the difference is 10000 - 25050 = -15050,
            // stored as "150.50" on the credit side. A difference of zero counts as debit.
            w.debit = difference >= 0;
            return;
        }
        const double debit = checkedAmount(286, debitField, "debet");
        const double credit = checkedAmount(302, creditField, "credit");
        const double difference = debit - credit;
        w.amount = amountWithUpToFourDecimals(std::fabs(difference));
        w.debit = difference >= 0;
    }

    // The hundredths of an amount field of the usual form: up to ten digits,
    // a comma or a point and two digits ("1234,56"); 0 for an empty field.
    // Nothing for any other form, which checkedAmount reads.
    static std::optional<std::int64_t> plainCents(std::string_view field)
    {
        if (field.empty())
            return 0;
        const std::size_t n = field.size();
        // The shortest form is "0,50" with 4 characters; the longest has 10 digits, a mark and 2
        // decimals, 13 in all. The mark must be third from the end, so "12,5" is refused here.
        if (n < 4 || n > 13 || (field[n - 3] != ',' && field[n - 3] != '.'))
            return std::nullopt;
        std::int64_t cents = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == n - 3)
                continue;
            // A sign or a thousands mark also ends up here: "-12,50" and "1.234,56" are left to
            // checkedAmount.
            if (field[i] < '0' || field[i] > '9')
                return std::nullopt;
            // "1234,56" grows to 123456. At most 12 digits are taken, far within the range of 64
            // bits.
            cents = cents * 10 + (field[i] - '0');
        }
        return cents;
    }

    // Hundredths as "1234.56".
    static void appendCents(std::string& out, std::int64_t cents)
    {
        // Expects a value that is not negative; storeAmount removes the sign first. 24 characters
        // hold any 64-bit number.
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, cents / 100);
        out.append(digits, end);
        out += '.';
        // The two decimals are written separately so that leading zeros survive: 5 gives "0.05"
        // and 123456 gives "1234.56".
        out += static_cast<char>('0' + cents % 100 / 10);
        out += static_cast<char>('0' + cents % 10);
    }

    // An amount field: normalised by sADFbedrag, its comma read as the decimal
    // mark, its leading number taken. A field that is no amount is listed.
    double checkedAmount(std::size_t column, std::string_view field, std::string_view name)
    {
        std::string amount = sADFbedrag(field);
        if (auto comma = amount.find(','); comma != std::string::npos)
            amount[comma] = '.';
        // The number is used even when the field is doubtful. The warning tells what was made of
        // it, and the line is stored all the same.
        const double value = leadingNumber(amount);
        // Two tests are needed: the first judges the characters in the field itself, the second
        // whether its normalised text is a single decimal number. An empty field is not reported.
        if (!field.empty() && !(isAmountText(field) && isDecimalNumber(amount)))
            warn(column, field, name, "geen bedrag, gelezen als " + amountWithUpToFourDecimals(value));
        return value;
    }

    // Digits with "." and "," as marks, and an optional sign in front.
    static bool isAmountText(std::string_view field)
    {
        if (!field.empty() && (field.front() == '-' || field.front() == '+'))
            field.remove_prefix(1);
        // At least one digit is required, so a field with just "-" or "," is no amount, while
        // "1.234,56" is.
        bool digit = false;
        for (char c : field) {
            if (c >= '0' && c <= '9')
                digit = true;
            else if (c != '.' && c != ',')
                return false;
        }
        return digit;
    }

    // A date field whose converted text is no calendar date is listed; a
    // month-first file's dates are turned later, so either order fits.
    void checkDate(std::size_t column, std::string_view field, const std::string& stored, std::string_view name)
    {
        // An empty date field is accepted in silence; only text that does not convert to a date is
        // listed.
        if (!field.empty() && !isIsoDate(stored, true))
            warn(column, field, name, "geen datum, opgeslagen als \"" + stored + "\"");
    }

    void warn(std::size_t column, std::string_view field, std::string_view name, std::string message)
    {
        Error warning = Error::make(ErrorKind::Format, std::move(message), m_file.string());
        // Uses the counter of the line being read, so warnings have to be given while reading and
        // not when a waiting line is stored later.
        warning.line = m_lineCounter;
        warning.column = static_cast<std::int64_t>(column);
        warning.field = std::string(name);
        warning.excerpt = std::string(field);
        m_warnings.add(std::move(warning));
    }

    Status storeAccountsAndJournals()
    {
        for (const Account& a : m_accounts) {
            // Accounts and relations can be numerous, so a cancel is looked at before each row.
            // The bare cancel status gets its file name in failed().
            if (m_job.cancelRequested())
                return Error::cancelled();
            Status stored = m_insertAccount.bind(1, a.id)
                                .bind(2, a.description)
                                .bind(3, codes::sGrootboeksoort(a.kind))
                                .bind(4, a.leadCode)
                                .bind(5, m_company)
                                .bind(6, m_year)
                                .run();
            if (!stored)
                return stored;
        }
        // A transaction line has no field for the journal type that is read here, so the type is
        // derived from the description.
        for (const Journal& j : m_journals) {
            Status stored = m_insertJournal.bind(1, j.id)
                                .bind(2, j.description)
                                .bind(3, codes::sDagboektype(j.description))
                                .bind(4, m_company)
                                .bind(5, m_year)
                                .run();
            if (!stored)
                return stored;
        }
        return Status::success();
    }

    Status storeRelations()
    {
        for (const Relation& r : m_relations) {
            if (m_job.cancelRequested())
                return Error::cancelled();
            const std::string kind = codes::sRelatiesoort(r.kind);
            // Must give the id in the form readTransactionLine stored with the lines, with or
            // without the kind in front.
            const std::string id = m_options.addRelationType ? kind + r.id : r.id;
            Status stored = m_insertRelation.bind(1, id)
                                .bind(2, r.name)
                                .bind(3, withoutChars(r.taxRegIdent, ". "))
                                .bind(4, kind)
                                .bind(5, m_company)
                                .bind(6, m_year)
                                .run();
            if (!stored)
                return stored;
            // The address goes under the same id as the relation row, prefix included, which is
            // what ties the two together.
            stored = m_insertAddress.bind(1, id)
                         .bind(2, r.street)
                         .bind(3, r.city)
                         .bind(4, r.postalCode)
                         .bind(5, codes::sLand(r.country))
                         .bind(6, m_company)
                         .bind(7, m_year)
                         .run();
            if (!stored)
                return stored;
        }
        return Status::success();
    }

    Status cancelled() const { return Error::cancelled(m_file.string()); }

    // The failure with what its report block shows: the number of the line
    // read last, or of the one whose row could not be stored, and that line.
    // The file's rows are rolled back with the transaction.
    Status failed(Error error)
    {
        // A cancel is no fault of a line, so it is passed on without a line number or excerpt.
        if (error.kind == ErrorKind::Cancelled)
            return cancelled();
        error.file = m_file.string();
        // m_read is never null: before the first line it points at an empty slot, which gives
        // number 0 and no text. For failures while storing accounts, journals or relations it
        // shows a line read near the end, not the one the row came from.
        error.line = m_read->number;
        error.column = 0;
        error.excerpt = std::string(m_read->line.text());
        return error;
    }

    // Adds one block with all short line numbers on a single row, after the type code and the
    // software name.
    void reportShortLines()
    {
        namespace rows = ErrorModule::rows;
        ErrorModule::appendBlock(m_errorRows,
            {
                std::string(rows::kReadType) + m_options.typeCode,
                std::string(rows::kSoftware) + m_options.software,
                "",
                std::string(rows::kShortLines1),
                std::string(rows::kShortLines2),
                "",
                std::string(rows::kSuspectLines),
                m_shortLines,
                "",
                std::string(rows::kDashes),
            });
    }

    const fs::path& m_file;
    const FlatReadOptions& m_options;
    // The caller's flag, not a copy; after run it tells whether this file was taken as month
    // first.
    bool& m_usaDate;
    JobContext& m_job;
    ValueWarnings& m_warnings;
    std::vector<std::string>& m_errorRows;

    // Declared before the statements: members are destroyed in reverse order, so the statements go
    // before the connection they were prepared on.
    sqlite::Database m_db;
    sqlite::Statement m_insertLine;
    // Built once per reader and kept as a member, because prepare() takes only a view of it.
    const std::string m_insertLinesSql = linesInsertSql(kLinesPerInsert);
    sqlite::Statement m_insertLines;
    sqlite::Statement m_insertAccount;
    sqlite::Statement m_insertJournal;
    sqlite::Statement m_insertRelation;
    sqlite::Statement m_insertAddress;

    std::int64_t m_lineCounter = 0;
    // A fixed array does not move its elements, so m_read and the views inside a waiting line stay
    // valid while other slots are filled.
    std::array<WaitingLine, kLinesPerInsert> m_waiting;
    std::size_t m_waitingCount = 0;
    WaitingLine* m_read = &m_waiting[0]; // the line read last
    std::string m_shortLines;
    std::string m_company;
    std::string m_year;

    // Each set goes with the list below it: the set tells whether an id is new, the list keeps the
    // details in the order of first mention.
    TextSet m_journalIds;
    std::vector<Journal> m_journals;
    TextSet m_accountIds;
    std::vector<Account> m_accounts;
    TextSet m_relationIds;
    std::vector<Relation> m_relations;
};

} // namespace

Status readFlatAuditfile(const fs::path& file, const fs::path& database, const FlatReadOptions& options, bool& usaDate,
    JobContext& job, ValueWarnings& warnings, std::vector<std::string>& errorRows)
{
    // The reader lives for this call only, so its connection is gone before the next file opens
    // the same database.
    return FlatReader(file, options, usaDate, job, warnings, errorRows).run(database);
}

// Reads the chosen files one after another. Each commits on its own, so when the third fails the
// first two remain in the database and the rest are not read.
Status ReadADF(ROZazude& engine, const ROZazude::ReadOptions& read, JobContext& job)
{
    FlatReadOptions options;
    options.addRelationType = read.addRelationType;
    options.normalisePeriods = read.periodPrefix;
    options.typeCode = std::string(database::kTypeFlat);
    options.software = engine.software;
    // Several files count as separate administrations unless they are declared parts of one.
    const bool separateAdministrations = read.multipleFiles && !read.partsOfOne;

    const std::vector<fs::path> files = engine.fAuditfileIN;
    if (files.empty())
        return Error::make(ErrorKind::Invalid, "Er is geen auditfile gekozen.");
    for (std::size_t i = 0; i < files.size(); ++i) {
        // With a single file the counters keep what the caller put in them. The default company
        // below reads fileCurrent, so the second of several separate files gets "TLR002", and a
        // counter of 0 is treated as 1.
        if (files.size() > 1) {
            job.fileCurrent.store(static_cast<std::int64_t>(i + 1));
            job.fileCount.store(static_cast<std::int64_t>(files.size()));
            job.current.store(0);
            job.total.store(0);
        }
        // The company of a file without one: numbered per file when the files
        // are separate administrations.
        options.defaultCompanyIdent = separateAdministrations
            ? "TLR" + zeroPadded(std::max<std::int64_t>(job.fileCurrent.load(), 1), 3)
            : "ONB";
        options.uniqueCompanyIdent.clear();
        // The number comes from the engine and moves on with every file, also across calls; 7
        // becomes "0007". It takes precedence over the company in the file itself.
        if (read.uniqueCompanyIdent)
            options.uniqueCompanyIdent = zeroPadded(engine.nextUniqueCompanyNumber++, 4);
        if (Status status = readFlatAuditfile(
                files[i], engine.fDatabase, options, engine.bUSAdateADF, job, engine.valueWarnings, engine.errorRows);
            !status)
            return status;
    }
    return Status::success();
}

std::span<const std::string_view> flatReaderStatements()
{
    // The span refers to a constant array and stays valid for the whole run of the program.
    return kStatements;
}

void registerFlatAuditfileReader()
{
    // Ties the type code to ReadADF; of the request, only the options are passed on.
    ROZazude::registerReader(
        database::kTypeFlat, [](ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job) {
            return ReadADF(engine, request.options, job);
        });
}

} // namespace tallyrin::import
