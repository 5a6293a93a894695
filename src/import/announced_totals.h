#pragma once

// What an XAF file's opening balance and transactions announce of their
// lines (linesCount, totalDebit, totalCredit) against the lines read from
// them. The announcement is taken wherever the block stands, also where the
// parser reads none of its lines (transactions outside company), so that a
// file read short says so in the error report after the import.
//
// The totals are compared as their balance (totalDebit - totalCredit) with
// the signed sum of the lines read: packages differ in how they count a
// negative amount, never in the balance.

#include "import/xml_element_tokens.h"
#include "import/xml_import_run.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

// One block that announces: the element and its name in the report.
struct AnnouncingBlock {
    Tok block;
    std::string_view countLabel; // "Regels (linesCount)"
    std::string_view balanceLabel; // "Saldo (totalDebit - totalCredit)"
};

inline constexpr AnnouncingBlock kXafBlocks[] = {
    { Tok::openingBalance, "Regels (linesCount)", "Saldo (totalDebit - totalCredit)" },
    { Tok::transactions, "Regels (linesCount)", "Saldo (totalDebit - totalCredit)" },
};

class AnnouncedTotals {
public:
    explicit AnnouncedTotals(std::span<const AnnouncingBlock> blocks)
        : m_blocks(blocks)
    {
    }

    // Every element start and end of the file, before the parser's own step.
    // `skip` leaves a block out (a later part's skipped opening balance).
    void start(Tok token, bool skip = false);
    // Whether the element just started is an announcement, whose text the
    // parser must keep also where it reads nothing of the block.
    bool wantsText(Tok token) const;
    // `text` is the ending element's text. At the end of a block its
    // differences, if any, become report lines (see report).
    void end(Tok token, const std::string& text);
    // A line the parser stored in the current block.
    void line(std::string_view amount, std::string_view side);

    // The differences of the blocks ended so far, once, as a block of the
    // run's error report naming the file.
    void report(ImportRun& run);

private:
    void finish();

    std::span<const AnnouncingBlock> m_blocks;
    const AnnouncingBlock* m_block = nullptr; // the block open, if any
    int m_depth = 0; // elements open inside the block
    std::optional<std::int64_t> m_count;
    std::optional<double> m_debit, m_credit;
    std::int64_t m_lines = 0;
    double m_readDebit = 0, m_readCredit = 0;
    std::vector<std::string> m_report;
};

} // namespace tallyrin::import
