#include "export/line_pass_notes.h"

#include "export/journal_loop.h"

#include <algorithm>

namespace tallyrin::exports {

std::string LinePassNotes::extraColumns(std::span<const std::string_view> more, std::span<const NotCarried> notCarried,
    const std::function<bool(std::string_view)>& present, std::string_view alias)
{
    std::string columns;
    const std::string prefix = alias.empty() ? std::string() : std::string(alias) + ".";
    const auto add = [&](std::string_view column) {
        columns += present(column) ? ", " + prefix + "\"" + std::string(column) + "\"" : std::string(", NULL");
    };
    for (const std::string_view column : more)
        add(column);
    for (const NotCarried& c : notCarried) {
        if (ofLines(c))
            add(c.column);
    }
    return columns;
}

void LinePassNotes::start(const Columns& columns, std::span<const NotCarried> notCarried)
{
    m_columns = columns;
    m_textAmounts.clear();
    m_textAmountsLeftOut = 0;
    m_linesNotCarried.assign(static_cast<std::size_t>(std::count_if(notCarried.begin(), notCarried.end(), ofLines)), 0);
}

void LinePassNotes::note(const ExportRun& run, const sqlite::Statement& line)
{
    for (std::size_t i = 0; i < m_linesNotCarried.size(); ++i)
        m_linesNotCarried[i] += holdsValue(line, m_columns.firstNotCarried + static_cast<int>(i));
    if (!run.lineTextAmountsNamed())
        return;
    for (std::size_t i = 0; i < std::size(m_columns.amounts); ++i) {
        if (!isTextAmount(line, m_columns.amounts[i]))
            continue;
        TextAmount found { line.int64(m_columns.rowId), i, {}, {} };
        // The report keeps the first of them in the order of the row ids.
        if (m_textAmounts.size() == ExportRun::kKeptWarnings) {
            ++m_textAmountsLeftOut;
            if (!(found < m_textAmounts.front()))
                continue;
            std::pop_heap(m_textAmounts.begin(), m_textAmounts.end());
            m_textAmounts.pop_back();
        }
        appendLineKey(found.key, line, m_columns.jrnID, m_columns.trnr, m_columns.nr);
        found.text.assign(line.textView(m_columns.amounts[i]));
        m_textAmounts.push_back(std::move(found));
        std::push_heap(m_textAmounts.begin(), m_textAmounts.end());
    }
}

void LinePassNotes::warnTextAmounts(ExportRun& run)
{
    std::sort_heap(m_textAmounts.begin(), m_textAmounts.end());
    for (const TextAmount& amount : m_textAmounts)
        run.warnLineTextAmount(amount.key, kLineAmountColumns[amount.column], amount.text);
    run.countWarningsLeftOut(m_textAmountsLeftOut);
    m_textAmounts.clear();
    m_textAmountsLeftOut = 0;
}

Status LinePassNotes::warnNotCarried(ExportRun& run, std::span<const NotCarried> columns, std::string_view format) const
{
    std::size_t counted = 0;
    for (std::size_t first = 0; first < columns.size();) {
        std::size_t end = first;
        const bool lines = ofLines(columns[first]);
        while (end < columns.size() && ofLines(columns[end]) == lines)
            ++end;
        if (!lines) {
            if (Status s = exports::warnNotCarried(run, columns.subspan(first, end - first), format); !s)
                return s;
        } else {
            for (std::size_t i = first; i < end; ++i, ++counted) {
                if (counted < m_linesNotCarried.size() && m_linesNotCarried[counted] > 0)
                    run.warnValue(columns[i].table, {}, columns[i].column,
                        std::to_string(m_linesNotCarried[counted]) + " rijen", notCarriedReason(format, "element"));
            }
        }
        first = end;
    }
    return Status::success();
}

void LinePassNotes::warnLinesNotCarriedAt(ExportRun& run, ExportRun::WarningPlace at,
    std::span<const NotCarried> columns, std::string_view format, std::string_view place) const
{
    std::size_t counted = 0;
    for (const NotCarried& c : columns) {
        if (!ofLines(c))
            continue;
        if (counted < m_linesNotCarried.size() && m_linesNotCarried[counted] > 0)
            run.warnValueAt(at, c.table, {}, c.column, std::to_string(m_linesNotCarried[counted]) + " rijen",
                notCarriedReason(format, place));
        ++counted;
    }
}

} // namespace tallyrin::exports
