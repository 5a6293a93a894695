#include "import/announced_totals.h"

#include "core/amount_rule.h"
#include "core/string_helpers.h"
#include "core/text_value.h"
#include "core/utilities.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace tallyrin::import {

namespace {

std::optional<double> amountOf(std::string_view text)
{
    const NumberReading read = readNumber(trimmed(text));
    if (!read.whole)
        return std::nullopt;
    return read.value;
}

std::string twoDecimals(double value)
{
    char buffer[64];
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, done.ptr);
    return text == "-0.00" ? "0.00" : text;
}

} // namespace

void AnnouncedTotals::start(Tok token, bool skipOpeningBalance)
{
    if (m_block != Block::None) {
        ++m_depth;
        return;
    }
    if (token == Tok::transactions || (token == Tok::openingBalance && !skipOpeningBalance)) {
        m_block = token == Tok::transactions ? Block::Transactions : Block::OpeningBalance;
        m_depth = 0;
        m_linesCount.reset();
        m_debit.reset();
        m_credit.reset();
        m_lines = 0;
        m_readDebit = 0;
        m_readCredit = 0;
    }
}

bool AnnouncedTotals::wantsText(Tok token) const
{
    return m_block != Block::None && m_depth == 1
        && (token == Tok::linesCount || token == Tok::totalDebit || token == Tok::totalCredit);
}

void AnnouncedTotals::end(Tok token, const std::string& text)
{
    if (m_block == Block::None)
        return;
    if (m_depth > 0) {
        // Only the block's own children announce: a subledger's count is its own.
        if (m_depth == 1) {
            if (token == Tok::linesCount && !trimmed(text).empty())
                m_linesCount = core::leadingWholeNumber(text);
            else if (token == Tok::totalDebit)
                m_debit = amountOf(text);
            else if (token == Tok::totalCredit)
                m_credit = amountOf(text);
        }
        --m_depth;
        return;
    }
    finish();
    m_block = Block::None;
}

void AnnouncedTotals::line(std::string_view amount, std::string_view side)
{
    if (m_block == Block::None)
        return;
    ++m_lines;
    const std::optional<double> value = amountOf(amount);
    if (!value)
        return;
    // As written: the amounts of each side, signs kept.
    (core::isDebitSide(side) ? m_readDebit : m_readCredit) += *value;
}

void AnnouncedTotals::finish()
{
    const std::string what = m_block == Block::Transactions ? "transactions" : "openingBalance";
    std::vector<std::string> lines;
    if (m_linesCount && *m_linesCount != m_lines) {
        lines.push_back("  Regels (linesCount)  : aangekondigd " + std::to_string(*m_linesCount) + ", ingelezen "
            + std::to_string(m_lines));
    }
    if (m_debit && m_credit) {
        const double announced = *m_debit - *m_credit;
        const double read = m_readDebit - m_readCredit;
        if (std::fabs(announced - read) > 0.005) {
            lines.push_back("  Saldo (totalDebit - totalCredit) : aangekondigd " + twoDecimals(announced) + " ("
                + twoDecimals(*m_debit) + " - " + twoDecimals(*m_credit) + "), ingelezen " + twoDecimals(read) + " ("
                + twoDecimals(m_readDebit) + " - " + twoDecimals(m_readCredit) + ")");
        }
    }
    if (lines.empty())
        return;
    m_report.push_back("Het bestand kondigt in " + what + " andere regels aan dan er zijn ingelezen:");
    m_report.insert(m_report.end(), lines.begin(), lines.end());
    if (m_lines == 0)
        m_report.push_back("  Geen van de regels is ingelezen: staat " + what + " buiten company?");
}

std::vector<std::string> AnnouncedTotals::takeReport()
{
    return std::exchange(m_report, {});
}

} // namespace tallyrin::import
