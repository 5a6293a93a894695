#pragma once

// JobCode::FilterQuery of the runner: the Smart Filter's flat selection or pivot over one table
// of the working database.
//
// Names reach the SQL text only after they were found in the schema (the table
// in sqlite_master, its fields in PRAGMA table_info, case ignored) and then in
// the schema's own spelling, quoted by sqlite::quoteIdentifier. Every value is
// a bound text parameter.

#include "jobs/runner_jobs.h"
#include "platform/result.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {
class Dataset;
class JobContext;
namespace sqlite {
class Database;
}
} // namespace tallyrin

namespace tallyrin::jobs {

// The pivot takes at most this many column values.
inline constexpr std::size_t kPivotColumnLimit = 255;

// A query ready to run, with what its result table needs.
struct FilterQuery {
    std::string sql;
    std::vector<std::string> values; // bound as text, in placeholder order
    std::vector<std::string> columns; // result column names, the row id left out
    std::string letters; // one type letter per result column
    bool rowTags = false; // the query's last column is the row id of the line
    // With rowTags on a flat query: the statement that reads the shown cells
    // of lines by row id (analysis::SqlLineReader); the result then holds
    // references to the lines, not their cells.
    std::string lines;
    bool pivotCut = false; // the column field has more values than the pivot takes
    std::string pivotColumnField; // in the schema's spelling, for the notice
};

// Checks the names and builds the flat or pivot query on the job's connection.
// The pivot reads the column field's values here; `context`, when given, is
// asked for a cancel while they are read.
Result<FilterQuery> buildFilterQuery(sqlite::Database& db, const SmartFilterChoices& choices, std::string_view family,
    const JobContext* context = nullptr);

// The pivot's column values in their column order: right-aligned to the longest
// value (in characters) and compared without regard to case; equal keys keep
// their order. So 10, 2, 1 give 1, 2, 10 and B, a, C give a, B, C.
std::vector<std::string> sortedPivotValues(std::vector<std::string> values);

// Runs the query into a new table: one column per result column, typed by its
// letter; cells as the database's text (null gives the empty text); the row id
// as row tag. Counts rows on progress and sets the working phase once the query
// has returned; a cancel interrupts the statement.
Result<std::shared_ptr<Dataset>> runFilterQuery(sqlite::Database& db, const FilterQuery& query, JobProgress& progress);

// The whole job: opens the working database read-only, builds, runs. A missing
// database, an unknown table or field and a rejected query are failures with a
// message; a pivot that was cut says so in the output's notice.
Result<JobOutput> filterQueryJob(
    const JobCommonInputs& request, const SmartFilterChoices& choices, JobProgress& progress);

// At start-up: JobCode::FilterQuery runs filterQueryJob.
void registerFilterQueryJob();

} // namespace tallyrin::jobs
