/*
 * Compares the count and totals that a block of an import file announces with what was read from
 * it. start opens a block and tracks the nesting below it, line adds up what is read, and end
 * collects the announced values and compares them when the block itself closes. Every start inside
 * a block needs its end, because m_depth alone tells which end closes the block. Differences
 * gather in m_report until report moves them to the error rows of the run.
 */
#include "import/announced_totals.h"

#include "core/amount_rule.h"
#include "core/error_report.h"
#include "core/string_helpers.h"
#include "core/text_value.h"
#include "core/utilities.h"

#include <charconv>
#include <cmath>
#include <tuple>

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
    // A small negative such as -0.001 rounds to "-0.00", which would show a sign on a zero.
    return text == "-0.00" ? "0.00" : text;
}

} // namespace

void AnnouncedTotals::start(Tok token, bool skip)
{
    // Inside a block each start only goes one level deeper, even if its token could open a block
    // itself.
    if (m_block) {
        ++m_depth;
        return;
    }
    for (const AnnouncingBlock& block : m_blocks) {
        if (block.block == token && !skip) {
            m_block = &block;
            m_depth = 0;
            // Emptied and not set to 0, so that a total that is not announced differs from an
            // announced zero and is not compared.
            m_count.reset();
            m_debit.reset();
            m_credit.reset();
            m_lines = 0;
            m_transactions = 0;
            m_readDebit = 0;
            m_readCredit = 0;
        }
    }
}

bool AnnouncedTotals::wantsText(Tok token) const
{
    // Depth 1 is a direct child of the block, after its start and before its end.
    return m_block && m_depth == 1
        && (token == m_block->count || token == Tok::totalDebit || token == Tok::totalCredit);
}

void AnnouncedTotals::end(Tok token, const std::string& text)
{
    if (!m_block)
        return;
    if (m_depth > 0) {
        // Only the block's own children announce: a subledger's count is its own.
        if (m_depth == 1) {
            // An empty count element counts as not announced, not as 0.
            if (token == m_block->count && !trimmed(text).empty())
                m_count = core::leadingWholeNumber(text);
            else if (token == Tok::totalDebit)
                m_debit = amountOf(text);
            else if (token == Tok::totalCredit)
                m_credit = amountOf(text);
        }
        --m_depth;
        return;
    }
    // At depth 0 this is the end of the block itself; the token is not compared.
    finish();
    m_block = nullptr;
}

void AnnouncedTotals::line(std::string_view amount, std::string_view side)
{
    if (!m_block)
        return;
    // Counted before the amount is read, so a line without a usable amount still counts as a line
    // but adds to neither side.
    ++m_lines;
    const std::optional<double> value = amountOf(amount);
    if (!value)
        return;
    // As stored: the amounts of each side, signs kept.
    (core::isDebitSide(side) ? m_readDebit : m_readCredit) += *value;
}

void AnnouncedTotals::finish()
{
    const std::string what(tokenName(m_block->block));
    std::vector<std::string> lines;
    const std::int64_t read = m_block->countsTransactions ? m_transactions : m_lines;
    if (m_count && *m_count != read) {
        lines.push_back("  " + std::string(m_block->countLabel) + " : aangekondigd " + std::to_string(*m_count)
            + ", ingelezen " + std::to_string(read));
    }
    if (m_block->balanceLabel.empty()) {
        // Each side on its own.
        for (const auto& [announced, sum, label] : { std::tuple { m_debit, m_readDebit, "Debet (TotalDebit)" },
                 std::tuple { m_credit, m_readCredit, "Credit (TotalCredit)" } }) {
            // Half a cent absorbs the rounding errors of adding doubles, while a difference of one
            // cent is still reported.
            if (announced && std::fabs(*announced - sum) > 0.005) {
                lines.push_back(std::string("  ") + label + " : aangekondigd " + twoDecimals(*announced)
                    + ", ingelezen " + twoDecimals(sum));
            }
        }
    } else if (m_debit && m_credit) {
        // Only the balance has to agree: announced 150.00 - 50.00 and read 120.00 - 20.00 both
        // give 100.00, so nothing is reported although the sides differ.
        const double announced = *m_debit - *m_credit;
        const double balance = m_readDebit - m_readCredit;
        if (std::fabs(announced - balance) > 0.005) {
            lines.push_back("  " + std::string(m_block->balanceLabel) + " : aangekondigd " + twoDecimals(announced)
                + " (" + twoDecimals(*m_debit) + " - " + twoDecimals(*m_credit) + "), ingelezen " + twoDecimals(balance)
                + " (" + twoDecimals(m_readDebit) + " - " + twoDecimals(m_readCredit) + ")");
        }
    }
    if (lines.empty())
        return;
    m_report.push_back("Het bestand kondigt in " + what + " andere regels aan dan er zijn ingelezen:");
    m_report.insert(m_report.end(), lines.begin(), lines.end());
    // Comes only with a difference found above; a block without lines whose totals agree stays
    // silent.
    if (m_lines == 0)
        m_report.push_back(
            "  Geen van de regels is ingelezen: staat " + what + " " + std::string(m_block->place) + "?");
}

void AnnouncedTotals::report(ImportRun& run)
{
    if (m_report.empty())
        return;
    std::vector<std::string> block { std::string(ErrorModule::rows::kReadType) + run.typeCode(),
        std::string(ErrorModule::rows::kSoftware) + run.software(), "" };
    block.insert(block.end(), m_report.begin(), m_report.end());
    block.push_back("");
    block.push_back(std::string(ErrorModule::rows::kFile) + run.currentFile.filename().string());
    block.push_back(std::string(ErrorModule::rows::kDashes));
    ErrorModule::appendBlock(run.errorRows, block);
    // Emptied so that a later call does not report the same differences again.
    m_report.clear();
}

} // namespace tallyrin::import
