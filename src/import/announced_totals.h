#pragma once

// What an XAF file's opening balance and transactions announce of their lines
// (linesCount, totalDebit, totalCredit) against the lines read from them.
// The announcement is taken wherever the block stands, also where the parser
// reads none of its lines (transactions outside company), so that a file read
// short says so in the error report after the import.
//
// The totals are compared as their balance (totalDebit - totalCredit) with
// the signed sum of the lines read: packages differ in how they count a
// negative amount, never in the balance.

#include "import/xml_element_tokens.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

class AnnouncedTotals {
public:
    // Every element start and end of the file, before the parser's own step.
    void start(Tok token, bool skipOpeningBalance);
    // Whether the element just started is an announcement, whose text the
    // parser must keep also where it reads nothing of the block.
    bool wantsText(Tok token) const;
    // `text` is the ending element's text. At the end of a block its
    // differences, if any, become report lines (see takeReport).
    void end(Tok token, const std::string& text);
    // A line the parser stored in the current block.
    void line(std::string_view amount, std::string_view side);

    // The report lines of the blocks ended so far, once.
    std::vector<std::string> takeReport();

private:
    enum class Block { None, OpeningBalance, Transactions };
    void finish();

    Block m_block = Block::None;
    int m_depth = 0; // elements open inside the block
    std::optional<std::int64_t> m_linesCount;
    std::optional<double> m_debit, m_credit;
    std::int64_t m_lines = 0;
    double m_readDebit = 0, m_readCredit = 0;
    std::vector<std::string> m_report;
};

} // namespace tallyrin::import
