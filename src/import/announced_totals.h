#pragma once

// What a financial XML file's blocks announce of their lines (a count and the
// debit and credit totals) against the lines read from them. The announcement
// is taken wherever the block stands, also where the parser reads none of its
// lines (XAF transactions outside company), so that a file read short says so
// in the error report after the import.
//
// XAF totals are compared as their balance (totalDebit - totalCredit) with
// the signed sum of the lines read: packages differ in how they count a
// negative amount, never in the balance. SAF-T, whose amounts are stored as
// written, compares each side with the lines' sum on that side.

#include "import/xml_element_tokens.h"
#include "import/xml_import_run.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

// One block that announces: the element, its count element and their names
// in the report.
struct AnnouncingBlock {
    Tok block;
    Tok count; // linesCount, numberEntries, NumberOfEntries
    bool countsTransactions; // the count is of transactions, not of lines
    std::string_view place; // how the report asks whether it stands elsewhere: "buiten company"
    std::string_view countLabel; // "Regels (linesCount)"
    std::string_view balanceLabel; // "Saldo (totalDebit - totalCredit)"; empty: by side
};

inline constexpr AnnouncingBlock kXafBlocks[] = {
    { Tok::openingBalance, Tok::linesCount, false, "buiten company", "Regels (linesCount)",
        "Saldo (totalDebit - totalCredit)" },
    { Tok::transactions, Tok::linesCount, false, "buiten company", "Regels (linesCount)",
        "Saldo (totalDebit - totalCredit)" },
};

inline constexpr AnnouncingBlock kXaf2Blocks[] = {
    { Tok::transactions, Tok::numberEntries, false, "niet direct in auditfile", "Regels (numberEntries)",
        "Saldo (totalDebit - totalCredit)" },
};

inline constexpr AnnouncingBlock kSaftBlocks[] = {
    { Tok::GeneralLedgerEntries, Tok::NumberOfEntries, true, "niet direct in AuditFile", "Boekingen (NumberOfEntries)",
        "" },
};

class AnnouncedTotals {
public:
    explicit AnnouncedTotals(std::span<const AnnouncingBlock> blocks)
        : m_blocks(blocks)
    {
    }

    // Every element start and end of the file, before the parser's own step.
    // `skip` leaves a block out (a later part of a split set, whose opening
    // balance is skipped).
    void start(Tok token, bool skip = false);
    // Whether the element just started is an announcement, whose text the
    // parser must keep also where it reads nothing of the block.
    bool wantsText(Tok token) const;
    // `text` is the ending element's text. At the end of a block its
    // differences, if any, become report lines (see report).
    void end(Tok token, const std::string& text);
    // A line the parser read in the current block.
    void line(std::string_view amount, std::string_view side);
    // A transaction the parser read in the current block.
    void transaction()
    {
        if (m_block)
            ++m_transactions;
    }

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
    std::int64_t m_transactions = 0;
    double m_readDebit = 0, m_readCredit = 0;
    std::vector<std::string> m_report;
};

} // namespace tallyrin::import
