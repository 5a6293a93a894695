/*
 * Common steps for SQL statements whose parameters are all text. Preparing and binding happen in
 * one helper, on which running a statement and testing for a row are built; those two together
 * form the insert that refuses duplicates. Errors from preparing or running are handed back to the
 * caller.
 */
#include "reference/text_statements.h"

namespace tallyrin::reference {

namespace {

// The first value goes to parameter 1, so the list must follow the order of the question marks.
Result<sqlite::Statement> prepareWithTexts(
    sqlite::Database& db, std::string_view sql, std::initializer_list<std::string_view> values)
{
    auto statement = db.prepare(sql);
    if (!statement)
        return statement.error();
    int index = 1;
    for (auto value : values)
        statement->bind(index++, value);
    return statement;
}

} // namespace

Status runWithTexts(sqlite::Database& db, std::string_view sql, std::initializer_list<std::string_view> values)
{
    auto statement = prepareWithTexts(db, sql, values);
    if (!statement)
        return statement.error();
    return statement->run();
}

// Each statement must take exactly this one value. A failure returns before the commit, so earlier
// statements are undone too.
Status runAllWithText(sqlite::Database& db, std::initializer_list<std::string_view> statements, std::string_view value)
{
    sqlite::Transaction transaction(db, true);
    if (!transaction.active())
        return transaction.beginStatus();
    for (std::string_view sql : statements)
        if (auto status = runWithTexts(db, sql, { value }); !status)
            return status;
    return transaction.commit();
}

Result<bool> returnsRow(sqlite::Database& db, std::string_view sql, std::initializer_list<std::string_view> values)
{
    auto statement = prepareWithTexts(db, sql, values);
    if (!statement)
        return statement.error();
    // One step is enough, since only the existence of a row matters.
    if (statement->step())
        return true;
    if (!statement->ok())
        return statement->error();
    return false;
}

// The two statements have separate value lists because their parameters differ: addSearchGroup
// passes one for the check and three for the insert.
Result<WriteOutcome> insertUnlessPresent(sqlite::Database& db, std::string_view present,
    std::initializer_list<std::string_view> presentValues, std::string_view insert,
    std::initializer_list<std::string_view> insertValues)
{
    auto stored = returnsRow(db, present, presentValues);
    if (!stored.ok())
        return stored.error();
    if (stored.value())
        return WriteOutcome::AlreadyStored;
    if (auto status = runWithTexts(db, insert, insertValues); !status)
        return status.error();
    return WriteOutcome::Written;
}

} // namespace tallyrin::reference
