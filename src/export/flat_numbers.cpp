/*
 * Gives transaction numbers that do not fit a 10-character field a written form that is distinct
 * within their journal. plan() has to run first: it rebuilds the temp tables, lets collect()
 * reserve the fitting numbers and list the longer ones, then lets decide() choose a form for each
 * longer one and report it through warn. The choices stay in temp.flat_written, where writtenAs()
 * looks them up line by line and block() reads them for the report. Distinctness rests on the
 * primary key of temp.flat_taken, through which every chosen form is claimed.
 */
#include "export/flat_numbers.h"

#include "core/flat_text.h"
#include "core/job_context.h"
#include "export/export_values.h"
#include "export/flat_writer.h"

#include <initializer_list>

#include <sqlite3.h>

namespace tallyrin::exports {

namespace {

// The value as the field shows it, read back as UTF-8, without the blanks
// that fill it.
std::string writtenText(std::string_view value, std::size_t width)
{
    std::string field;
    appendField(field, value, width);
    // Comparing what the field shows, not what is stored, matters because conversion, cutting and
    // filling can make different numbers look alike: "12" and "12 " both give "12".
    std::string text;
    flat::appendWindows1252AsUtf8(field, text);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    while (!text.empty() && text.front() == ' ')
        text.erase(text.begin());
    return text;
}

// The last `count` characters of a text (UTF-8 after the field's conversion).
std::string lastCharacters(std::string_view value, std::size_t count)
{
    // A field as wide as the value has characters cuts nothing off, so this is the whole number
    // after conversion, with line ends already turned into blanks.
    const std::string whole = writtenText(value, characterCount(value));
    std::size_t start = whole.size();
    for (std::size_t characters = 0; start > 0 && characters < count;) {
        --start;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Only a lead byte is counted, so
        // the walk back stops at the start of a character and never splits one.
        if ((static_cast<unsigned char>(whole[start]) & 0xC0) != 0x80)
            ++characters;
    }
    std::string text = whole.substr(start);
    while (!text.empty() && text.front() == ' ')
        text.erase(text.begin());
    return text;
}

Status execAll(sqlite::Database& db, std::initializer_list<const char*> statements)
{
    for (const char* sql : statements) {
        if (Status s = db.exec(sql); !s)
            return s;
    }
    return Status::success();
}

} // namespace

// A line end makes a number "longer" whatever its length, since the field shows a blank there and
// the number cannot be written as stored. The byte size is tested first because a text has at
// least as many bytes as characters, which spares most numbers the count.
bool FlatNumbers::longer(std::string_view number)
{
    if (number.find_first_of("\r\n") != std::string_view::npos)
        return true;
    return number.size() > kWidth && characterCount(number) > kWidth;
}

// Tests and claims in one step: the insert is ignored when the journal already has this text,
// leaving zero changes. A true isFree therefore means the text is now taken, and the caller has to
// use it.
Status FlatNumbers::free(std::string_view journal, std::string_view written, bool& isFree)
{
    m_take.bind(1, journal).bind(2, written);
    if (Status s = m_take.run(); !s)
        return s;
    isFree = sqlite3_changes(sqlite3_db_handle(m_take.handle())) > 0;
    return Status::success();
}

Status FlatNumbers::collect(sqlite::Database& db, JobContext& job)
{
    auto take = db.prepare("INSERT OR IGNORE INTO temp.flat_taken (jrn, k) VALUES (?, ?)");
    auto addLonger = db.prepare("INSERT OR IGNORE INTO temp.flat_longer (jrn, nr, cut, last) VALUES (?, ?, ?, ?)");
    // The numbers that longer() finds, as SQL.
#define LONGER_NUMBER "length(Trnr) > 10 OR instr(Trnr, char(10)) > 0 OR instr(Trnr, char(13)) > 0"
    // Most files have none: one pass finds that, where the numbers' query
    // takes two.
    auto any = db.prepare("SELECT 1 FROM Transactieregels WHERE " LONGER_NUMBER " LIMIT 1");
    // Reads all numbers of each journal that has a longer one, the fitting ones included, because
    // a shortened number may not equal one of those. Journals without a longer number need no
    // plan.
    auto numbers = db.prepare(
        "SELECT DISTINCT coalesce(jrnID, ''), coalesce(Trnr, '') FROM Transactieregels WHERE coalesce(jrnID, '') "
        "IN (SELECT coalesce(jrnID, '') FROM Transactieregels WHERE " LONGER_NUMBER ") ORDER BY 1, 2");
#undef LONGER_NUMBER
    for (const auto* prepared : { &take, &addLonger, &any, &numbers }) {
        if (!*prepared)
            return prepared->error();
    }
    // The SQL condition has to agree with longer(): when it finds nothing, nothing is planned and
    // writtenAs() leaves each number as stored.
    if (!any->step())
        return any->ok() ? Status::success() : Status(any->error());
    m_take = std::move(*take);
    // The numbers written as stored take their place first.
    while (numbers->step()) {
        if (job.cancelRequested())
            return Error::cancelled();
        const std::string_view journal = numbers->textView(0);
        const std::string_view number = numbers->textView(1);
        Status s;
        if (longer(number)) {
            s = addLonger->bind(1, journal)
                    .bind(2, number)
                    .bind(3, writtenText(number, kWidth))
                    .bind(4, lastCharacters(number, kWidth))
                    .run();
        } else {
            s = m_take.bind(1, journal).bind(2, writtenText(number, kWidth)).run();
        }
        if (!s)
            return s;
    }
    return numbers->ok() ? Status::success() : Status(numbers->error());
}

// Tries three forms in turn: the first 10 characters, the last 10, then a generated key. With
// 2024-000001 and 2024-000002 in one journal, both cut to 2024-00000, so neither may use that;
// their endings 024-000001 and 024-000002 differ and are used if still free. The order by journal
// and number makes the same data give the same result.
Status FlatNumbers::decide(sqlite::Database& db, JobContext& job, const std::string& cutReason, const Warn& warn)
{
    // Whether no other longer number of the journal cuts or ends the same:
    // the index finds another at once, however many there are.
    auto planned = db.prepare(
        "SELECT jrn, nr, cut, last, NOT EXISTS (SELECT 1 FROM temp.flat_longer b WHERE b.jrn = a.jrn AND b.cut = "
        "a.cut AND b.nr <> a.nr), NOT EXISTS (SELECT 1 FROM temp.flat_longer b WHERE b.jrn = a.jrn AND b.last = "
        "a.last AND b.nr <> a.nr) FROM temp.flat_longer a ORDER BY jrn, nr");
    auto written = db.prepare("INSERT INTO temp.flat_written (jrn, nr, k) VALUES (?, ?, ?)");
    for (const auto* prepared : { &planned, &written }) {
        if (!*prepared)
            return prepared->error();
    }
    std::string journal;
    std::string made;
    std::int64_t counter = 0;
    while (planned->step()) {
        if (job.cancelRequested())
            return Error::cancelled();
        if (planned->textView(0) != journal) {
            journal.assign(planned->textView(0));
            counter = 0;
        }
        const std::string_view number = planned->textView(1);
        bool isFree = false;
        std::string reason;
        made.assign(planned->textView(2));
        // Being unique among the longer numbers is not enough: a fitting number, or a form chosen
        // earlier, may hold the same text, which free() finds out.
        if (planned->int64(4) != 0) {
            if (Status s = free(journal, made, isFree); !s)
                return s;
        }
        if (isFree) {
            reason = cutReason;
        } else {
            made.assign(planned->textView(3));
            if (planned->int64(5) != 0) {
                if (Status s = free(journal, made, isFree); !s)
                    return s;
            }
            if (isFree) {
                reason = "langer dan het veld van 10 tekens; als de laatste 10 tekens geschreven, \"" + made
                    + "\", omdat afgekort een ander nummer van het dagboek gelijk zou zijn";
            } else {
                // The counter runs on through the journal and skips keys already taken, so a later
                // number does not try the earlier ones again.
                while (!isFree) {
                    made.clear();
                    appendGeneratedKey(made, ++counter);
                    if (Status s = free(journal, made, isFree); !s)
                        return s;
                }
                reason = "langer dan het veld van 10 tekens; als \"" + made
                    + "\" geschreven, omdat afgekort een ander nummer van het dagboek gelijk zou zijn";
            }
        }
        if (Status s = written->bind(1, journal).bind(2, number).bind(3, made).run(); !s)
            return s;
        ++m_renamed;
        warn(journal, number, std::move(reason));
    }
    return planned->ok() ? Status::success() : Status(planned->error());
}

Status FlatNumbers::plan(sqlite::Database& db, JobContext& job, const std::string& cutReason, const Warn& warn)
{
    m_renamed = 0;
    m_found = false;
    m_journal.clear();
    m_number.clear();
    // Ends the statement of an earlier plan before the table it reads is dropped.
    m_lookup = {};
    // A switch of the temp store drops the temp tables: made before any.
    if (Status s = execAll(db,
            { "PRAGMA temp_store = FILE", "DROP TABLE IF EXISTS temp.flat_taken",
                "DROP TABLE IF EXISTS temp.flat_longer", "DROP TABLE IF EXISTS temp.flat_written",
                "CREATE TABLE temp.flat_taken (jrn TEXT NOT NULL, k TEXT NOT NULL, PRIMARY KEY (jrn, k)) WITHOUT ROWID",
                "CREATE TABLE temp.flat_longer (jrn TEXT NOT NULL, nr TEXT NOT NULL, cut TEXT NOT NULL, last TEXT NOT "
                "NULL, PRIMARY KEY (jrn, nr)) WITHOUT ROWID",
                "CREATE TABLE temp.flat_written (jrn TEXT NOT NULL, nr TEXT NOT NULL, k TEXT NOT NULL, PRIMARY KEY "
                "(jrn, nr)) WITHOUT ROWID" });
        !s)
        return s;
    sqlite::Transaction transaction(db);
    if (!transaction.beginStatus())
        return transaction.beginStatus();
    if (Status s = collect(db, job); !s)
        return s;
    // Built after the rows are in, which is cheaper than updating them at each insert; decide()
    // needs them for its search for equal cuts and endings.
    if (Status s = execAll(db,
            { "CREATE INDEX temp.flat_longer_cut ON flat_longer (jrn, cut)",
                "CREATE INDEX temp.flat_longer_last ON flat_longer (jrn, last)" });
        !s)
        return s;
    if (Status s = decide(db, job, cutReason, warn); !s)
        return s;
    m_take = {}; // finished with before its table is dropped
    if (Status s = execAll(db, { "DROP TABLE temp.flat_longer", "DROP TABLE temp.flat_taken" }); !s)
        return s;
    if (Status s = transaction.commit(); !s)
        return s;
    auto lookup = db.prepare("SELECT k FROM temp.flat_written WHERE jrn = ? AND nr = ?");
    if (!lookup)
        return lookup.error();
    m_lookup = std::move(*lookup);
    return Status::success();
}

// A null pointer means the number is written as stored. Otherwise the pointer is to m_written,
// which a later call for another number overwrites, so use or copy it first. An empty journal
// stands for NULL, as collect() stores it.
Result<const std::string*> FlatNumbers::writtenAs(std::string_view journal, std::string_view number)
{
    if (m_renamed == 0 || !longer(number))
        return nullptr;
    // The lines of a transaction follow each other: asked once for them all.
    if (number == m_number && journal == m_journal)
        return m_found ? &m_written : nullptr;
    m_lookup.reset();
    m_lookup.bind(1, journal).bind(2, number);
    m_found = m_lookup.step();
    if (m_found)
        m_written.assign(m_lookup.textView(0));
    if (!m_lookup.ok())
        return m_lookup.error();
    m_lookup.reset();
    m_journal.assign(journal);
    m_number.assign(number);
    return m_found ? &m_written : nullptr;
}

// Needs the temp.flat_written that plan() leaves behind.
Result<RenamingBlock> FlatNumbers::block(sqlite::Database& db, std::string_view outputCode, std::string_view software,
    const std::filesystem::path& spillFolder)
{
    return renamingBlock(db, outputCode, software, "Transactieregels", "Trnr",
        "transactienummers langer dan het veld van 10 tekens",
        "SELECT jrn, nr, k FROM temp.flat_written ORDER BY jrn, nr", spillFolder);
}

} // namespace tallyrin::exports
