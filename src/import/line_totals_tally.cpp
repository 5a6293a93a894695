#include "import/line_totals_tally.h"

#include "core/amount_rule.h"

#include <charconv>
#include <cstdint>

namespace tallyrin::import {

std::optional<double> LineTotalsTally::plainDecimal(std::string_view text)
{
    std::string_view number = text;
    if (!number.empty() && (number.front() == '-' || number.front() == '+'))
        number.remove_prefix(1);
    int digits = 0;
    std::size_t i = 0;
    while (i < number.size() && number[i] >= '0' && number[i] <= '9') {
        ++digits;
        ++i;
    }
    if (i == 0)
        return std::nullopt;
    if (i < number.size()) {
        if (number[i] != '.' || i + 1 == number.size())
            return std::nullopt;
        for (++i; i < number.size(); ++i) {
            if (number[i] < '0' || number[i] > '9')
                return std::nullopt;
            ++digits;
        }
    }
    // Below 10^15 the digits make an exact integer and the point a division
    // by an exact power of ten: one rounding, the same in every conversion.
    if (digits > 15)
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    // A zero is stored as the integer 0, which reads back without a sign.
    if (value == 0)
        return 0.0;
    return text.front() == '-' ? -value : value;
}

void LineTotalsTally::row(const Record& record)
{
    if (!m_sure || record.table() != Table::Transactieregels)
        return;
    // Debit takes the amount of a line on the debit side and 0 of any other;
    // credit the other way round. No amount (NULL) adds nothing.
    const bool debit = record.isSet(Col::amntTp) && core::isDebitSide(record.get(Col::amntTp));
    if (!record.isSet(Col::amnt)) {
        (debit ? m_credit : m_debit).addWhole(0);
        return;
    }
    const std::optional<double> amount = plainDecimal(record.get(Col::amnt));
    if (!amount) {
        m_sure = false;
        return;
    }
    ++m_count;
    (debit ? m_debit : m_credit).addReal(*amount);
    (debit ? m_credit : m_debit).addWhole(0);
}

std::optional<database::LineTotals> LineTotalsTally::totals() const
{
    // SUM() fails on a whole sum past 64 bits; the query reports that.
    if (!m_sure || m_debit.overflowed() || m_credit.overflowed())
        return std::nullopt;
    return database::LineTotals { m_count, m_debit.real(), m_credit.real() };
}

} // namespace tallyrin::import
