#pragma once

// The record transitions of an XML auditfile parser as one table: in the list
// phase `list`, the element `token` starts a row of `table` in `record` and the
// phase `phase`; the end of that element in that phase writes the row and
// returns to `list`. A parser has one start and one end step that look its
// element up here; what a kind does beyond that is code of its own.

#include "import/import_rows.h"
#include "import/xml_element_tokens.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tallyrin::import {

template <class Phase, class Parser> struct RecordKind {
    Phase list;
    Tok token;
    Phase phase;
    Record Parser::*record = nullptr; // null: a block without a row of its own
    Table table = Table::Algemeen;
};

// The kinds of a parser, found by the phase they start in and by the phase
// they are read in. The kinds of one list phase stand together in the table,
// and so do those of one record phase.
template <class Phase, class Parser> class RecordKinds {
public:
    using Kind = RecordKind<Phase, Parser>;

    explicit RecordKinds(std::span<const Kind> kinds)
        : m_kinds(kinds.data())
    {
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            note(m_startsIn[index(kinds[i].list)], i);
            note(m_readIn[index(kinds[i].phase)], i);
        }
    }

    // The kind `token` starts in phase `list`, or null.
    const Kind* started(Phase list, Tok token) const { return find(m_startsIn[index(list)], token); }
    // The kind read in `phase` that the end of `token` closes, or null.
    const Kind* ended(Phase phase, Tok token) const { return find(m_readIn[index(phase)], token); }

private:
    // The kinds of one phase: where they start in the table, and how many.
    struct Run {
        std::uint8_t first = 0;
        std::uint8_t count = 0;
    };

    static std::size_t index(Phase phase) { return static_cast<std::uint8_t>(phase); }
    static void note(Run& run, std::size_t kind)
    {
        if (run.count == 0)
            run.first = static_cast<std::uint8_t>(kind);
        ++run.count;
    }
    const Kind* find(Run run, Tok token) const
    {
        const Kind* kind = m_kinds + run.first;
        for (const Kind* end = kind + run.count; kind != end; ++kind) {
            if (kind->token == token)
                return kind;
        }
        return nullptr;
    }

    const Kind* m_kinds;
    std::array<Run, 256> m_startsIn {}; // by list phase
    std::array<Run, 256> m_readIn {}; // by record phase
};

} // namespace tallyrin::import
