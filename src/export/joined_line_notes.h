#pragma once

// What the exports of the joined lines (CSV, XLSX) find for the run's report
// in their one pass over the lines, in place of passes of their own: the
// lines' amounts stored as a text that is no number (after
// ExportRun::openDatabase(true)) and the counts of the line columns the file
// leaves out, named where the passes of their own named them.

#include "export/export_run.h"
#include "export/line_query.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tallyrin::exports::line_query {

// Read after kSelect's columns: the amounts whose texts the run names that
// kSelect lacks, then the line columns of kJoinedLinesNotCarried (its last
// ones), each read as NULL where the working database lacks it.
inline constexpr std::string_view kLinesNotCarried[] = { "Settdate", "recRef", "matchKeyID", "artGrpID",
    "workCostArrRef", "qntityID", "bankIdCd", "offsetBankAccNr", "curAmnt", "vatPerc", "vatAmnt", "vatAmntTp" };
inline constexpr int cVatAmount = cColumnCount;
inline constexpr int cVatPercentage = cColumnCount + 1;
inline constexpr int cFirstNotCarried = cColumnCount + 2;
inline constexpr int kNotedColumnCount = cFirstNotCarried + static_cast<int>(std::size(kLinesNotCarried));

// The lines in the order they were stored with the columns above, reading
// only those `present` says the table has.
std::string notedStatement(const std::function<bool(std::string_view)>& present);

class JoinedLineNotes {
public:
    // `format` names the file in the report ("CSV"), `place` what it lacks ("veld").
    JoinedLineNotes(std::string_view format, std::string_view place)
        : m_format(format)
        , m_place(place)
    {
    }

    // Names the columns of kJoinedLinesNotCarried that are not the lines'
    // and takes the place of those that are.
    Status start(ExportRun& run);
    void note(ExportRun& run, const sqlite::Statement& line);
    // The line columns that held values, in their place.
    void report(ExportRun& run) const;

private:
    std::string_view m_format;
    std::string_view m_place;
    ExportRun::WarningPlace m_notCarriedPlace = 0;
    std::int64_t m_counts[std::size(kLinesNotCarried)] = {};
    std::string m_key;
};

} // namespace tallyrin::exports::line_query
