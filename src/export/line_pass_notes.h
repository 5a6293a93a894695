#pragma once

// What a writer's one pass over the lines finds for the run's reports, in
// place of passes of their own: the lines' amounts stored as a text that is
// no number (after ExportRun::openDatabase(true)) and the counts of the
// values of the line columns the format has no place for.

#include "export/export_run.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::exports {

// Whether the not-carried column `c` is one of the lines, counted in the pass
// over them.
inline bool ofLines(const NotCarried& c)
{
    return c.table == "Transactieregels" && !c.column.empty() && c.where.empty();
}

class LinePassNotes {
public:
    // Where the pass's statement holds what is noted: the columns of
    // kLineAmountColumns in that order, the key parts the run names a text
    // amount by, the line's row id, and the first of the lines' not-carried columns (in the
    // order `notCarried` names them).
    struct Columns {
        int amounts[std::size(kLineAmountColumns)] = {};
        int jrnID = 0;
        int trnr = 0;
        int nr = 0;
        int rowId = 0;
        int firstNotCarried = 0;
    };

    // The select list the pass adds after its own columns: `more` (plain
    // column names), then the lines' not-carried columns of `notCarried`; a
    // column the table lacks (`present` false) as NULL; each of the lines'
    // `alias` where the statement joins other tables.
    static std::string extraColumns(std::span<const std::string_view> more, std::span<const NotCarried> notCarried,
        const std::function<bool(std::string_view)>& present, std::string_view alias = {});

    void start(const Columns& columns, std::span<const NotCarried> notCarried);
    void note(const ExportRun& run, const sqlite::Statement& line);
    // The text amounts found, in the order of the row ids, in their place.
    void warnTextAmounts(ExportRun& run);
    // The stored columns of `columns` the format has no place for, in their
    // order; those of the lines from the counts of the pass (none without it).
    Status warnNotCarried(ExportRun& run, std::span<const NotCarried> columns, std::string_view format) const;
    // Those of the lines alone, at `at` among the run's warnings, the format
    // having no `place` ("veld", "element") for them.
    void warnLinesNotCarriedAt(ExportRun& run, ExportRun::WarningPlace at, std::span<const NotCarried> columns,
        std::string_view format, std::string_view place) const;

private:
    // The texts found: at most as many as the report keeps, those of the
    // lowest row ids, as a heap; and the ones left out.
    struct TextAmount {
        std::int64_t rowId;
        std::size_t column;
        std::string key;
        std::string text;
        bool operator<(const TextAmount& other) const
        {
            return rowId != other.rowId ? rowId < other.rowId : column < other.column;
        }
    };
    Columns m_columns;
    std::vector<TextAmount> m_textAmounts;
    std::int64_t m_textAmountsLeftOut = 0;
    std::vector<std::int64_t> m_linesNotCarried;
};

} // namespace tallyrin::exports
