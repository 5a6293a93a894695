/*
 * Builds the joined-line query with its extra columns and turns what they hold into report
 * warnings. notedStatement() fixes the column positions that note() reads for each row. start()
 * has to come before the pass and report() after it, because report() files the totals at the
 * place start() took.
 */
#include "export/joined_line_notes.h"

namespace tallyrin::exports::line_query {

std::string notedStatement(const std::function<bool(std::string_view)>& present)
{
    std::string sql(kSelect);
    // A column the table lacks still fills its slot as NULL, so the fixed indexes from cVatAmount
    // on do not shift.
    for (std::string_view column : { std::string_view("vatAmnt"), std::string_view("vatPerc") })
        sql += present(column) ? ", Transactieregels." + std::string(column) : std::string(", NULL");
    for (std::string_view column : kLinesNotCarried)
        sql += present(column) ? ", Transactieregels.\"" + std::string(column) + "\"" : std::string(", NULL");
    sql += kJoin;
    sql += " ORDER BY Transactieregels.rowid";
    return sql;
}

Status JoinedLineNotes::start(ExportRun& run)
{
    std::span<const NotCarried> joined(kJoinedLinesNotCarried);
    const std::size_t ofLines = joined.size() - std::size(kLinesNotCarried);
    for (std::size_t i = 0; i < std::size(kLinesNotCarried); ++i) {
        // The tail must match in name and order, since m_counts[i] is reported as
        // kLinesNotCarried[i]; note() applies no condition, so an entry with one is refused.
        if (joined[ofLines + i].table != "Transactieregels" || joined[ofLines + i].column != kLinesNotCarried[i]
            || !joined[ofLines + i].where.empty())
            return Error::make(
                ErrorKind::Database, "De kolommen die het " + std::string(m_format) + "-bestand weglaat kloppen niet.");
    }
    if (Status s = warnNotCarried(run, joined.first(ofLines), m_format, m_place); !s)
        return s;
    m_notCarriedPlace = run.warningPlace();
    return Status::success();
}

void JoinedLineNotes::note(ExportRun& run, const sqlite::Statement& line)
{
    for (std::size_t i = 0; i < std::size(kLinesNotCarried); ++i)
        m_counts[i] += holdsValue(line, cFirstNotCarried + static_cast<int>(i));
    // The counts above are kept either way.
    if (!run.lineTextAmountsNamed())
        return;
    // Same order as kLineAmountColumns, which names the amount by index; the assert checks only
    // the length.
    constexpr int amounts[] = { cAmnt, cCurAmnt, cVatAmount, cVatPercentage, cQntity };
    static_assert(std::size(amounts) == std::size(kLineAmountColumns));
    for (std::size_t i = 0; i < std::size(amounts); ++i) {
        if (!isTextAmount(line, amounts[i]))
            continue;
        m_key.clear();
        appendLineKey(m_key, line, cJrnID, cTrnr, cNr);
        run.warnLineTextAmount(m_key, kLineAmountColumns[i], line.textView(amounts[i]));
    }
}

void JoinedLineNotes::report(ExportRun& run) const
{
    for (std::size_t i = 0; i < std::size(kLinesNotCarried); ++i) {
        // One warning totals the column, so its key stays empty: a count of 3 gives "3 rijen".
        if (m_counts[i] > 0)
            run.warnValueAt(m_notCarriedPlace, "Transactieregels", {}, kLinesNotCarried[i],
                std::to_string(m_counts[i]) + " rijen",
                std::string(m_format) + " heeft er geen " + std::string(m_place) + " voor; niet geschreven");
    }
}

} // namespace tallyrin::exports::line_query
