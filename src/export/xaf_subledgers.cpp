// The XAF subledgers: each subledger with its lines, written inside the
// transactions section after the journals.

#include "export/xaf_section_writer.h"

#include "core/string_helpers.h"

#include <tuple>

namespace tallyrin::exports::xaf {

namespace {

// The subledger lines' columns, in the order of the schema's sbLine.
constexpr const char* kSubledgerLineColumns
    = "nr, jrnID, trNr, trLineNr, \"desc\", amnt, amntTp, docRef, recRef, matchKeyID, custSupID, invRef, "
      "invPurSalTp, invTp, invDt, invDueDt, mutTp, costID, prodID, projID, artGrpID, qntityID, qntity, vatID, "
      "vatPerc, vatAmnt, vatAmntTp, curCode, curAmnt";
// Positions of the columns in kSubledgerLineColumns, so both lists must keep the same order: sAmnt
// is 5 because amnt is the sixth column selected. The values up to sQntity also index
// kSubledgerLineNames. A column added to one list but not the others shifts every value read after
// it.
enum {
    sNr,
    sJrnID,
    sTrNr,
    sTrLineNr,
    sDesc,
    sAmnt,
    sAmntTp,
    sDocRef,
    sRecRef,
    sMatchKeyID,
    sCustSupID,
    sInvRef,
    sInvPurSalTp,
    sInvTp,
    sInvDt,
    sInvDueDt,
    sMutTp,
    sCostID,
    sProdID,
    sProjID,
    sArtGrpID,
    sQntityID,
    sQntity,
    sVatID,
    sVatPerc,
    sVatAmnt,
    sVatAmntTp,
    sCurCode,
    sCurAmnt
};
// Element names by column position, for the columns that become plain children of sbLine. The list
// ends at qntity because the VAT and currency columns after it are written as nested blocks, so
// the loop over the names must end at sQntity.
constexpr std::string_view kSubledgerLineNames[] = { "nr", "jrnID", "trNr", "trLineNr", "desc", "amnt", "amntTp",
    "docRef", "recRef", "matchKeyID", "custSupID", "invRef", "invPurSalTp", "invTp", "invDt", "invDueDt", "mutTp",
    "costID", "prodID", "projID", "artGrpID", "qntityID", "qntity" };

} // namespace

// Every subledger of Subadministratie with the lines the import tied to
// it, in one pass over those lines in the order of their subledgers; then
// the lines tied to none, one subledger per type and administration with
// the count and totals of its lines: first those of the opening balance
// (journal "*BB*", which the opening balance's lines are written in),
// then any other (of a database read before lines were tied).
Status XafSectionWriter::writeSubledgers()
{
    // The exact complement of the condition on the tied lines below, so a line is written by one
    // of the two statements and not by both. The IS NULL test is needed because NULL NOT IN (...)
    // yields NULL, which WHERE drops. A line whose subledgerRowID matches no row counts as untied
    // too.
    constexpr const char* kUntied
        = "(subledgerRowID IS NULL OR subledgerRowID NOT IN (SELECT rowid FROM Subadministratie))";
    // Kind is 0 for a stored subledger, 1 for untied "*BB*" lines and 2 for other untied lines; a
    // NULL jrnID gives 2, since IS yields 0 for it. Position is the rowid for kind 0, which puts
    // the stored subledgers in the order the two passes below depend on. Any side other than D or
    // d adds to the credit total.
    auto ledgers = m_run.prepare(
        std::string(
            "SELECT sbType, sbDesc, linesCount, totalDebit, totalCredit, companyIdent, fiscalYear, 0 AS kind, "
            "rowid AS position, coalesce(linesCount, '') = '' AS uncounted FROM Subadministratie UNION ALL SELECT "
            "sbType, NULL, count(*), total(CASE WHEN amntTp IN ('D', 'd') THEN amnt END), total(CASE WHEN amntTp "
            "IN ('D', 'd') THEN NULL ELSE amnt END), companyIdent, fiscalYear, 2 - (jrnID IS '*BB*'), "
            "min(rowid), 0 FROM Subadmregel WHERE ")
        + kUntied + " GROUP BY jrnID IS '*BB*', sbType, companyIdent, fiscalYear ORDER BY kind, position");
    // A subledger is written with the count and totals of the lines written
    // in it, read beside the subledgers in their order; a stored count or
    // total that differs is reported, as is one that is missing.
    auto counted = m_run.prepare(
        "SELECT subledgerRowID, count(*), total(CASE WHEN amntTp IN ('D', 'd') THEN amnt END), total(CASE WHEN "
        "amntTp IN ('D', 'd') THEN NULL ELSE amnt END) FROM Subadmregel WHERE subledgerRowID IN (SELECT rowid FROM "
        "Subadministratie) GROUP BY subledgerRowID ORDER BY subledgerRowID");
    if (!counted)
        return counted.error();
    // Moves to the first row ahead of the loop, which then compares ids before it steps further. A
    // false result means either no rows or a failure, hence the ok() test after it.
    bool haveCounted = counted->step();
    if (!counted->ok())
        return counted->error();
    std::int64_t countsOfLines = 0;
    std::int64_t totalsOfLines = 0;
    if (!ledgers)
        return ledgers.error();
    // subledgerRowID comes after the shared columns so that the enum's positions still hold for
    // this statement.
    auto tied = m_run.prepare(std::string("SELECT ") + kSubledgerLineColumns
        + ", subledgerRowID FROM Subadmregel WHERE subledgerRowID IN (SELECT rowid FROM Subadministratie) "
          "ORDER BY subledgerRowID, rowid");
    if (!tied)
        return tied.error();
    // Position 29, right behind the last shared column.
    constexpr int kTiedTo = sCurAmnt + 1;
    bool haveTied = tied->step();
    if (!tied->ok())
        return tied->error();
    // Run again for each group of untied lines. The IS comparisons match NULL with NULL, just as
    // GROUP BY puts NULLs in one group; with = the lines of a group without companyIdent or
    // fiscalYear would be counted but not written.
    auto untied = m_run.prepare(std::string("SELECT ") + kSubledgerLineColumns + " FROM Subadmregel WHERE " + kUntied
        + " AND sbType IS ?1 AND companyIdent IS ?2 AND fiscalYear IS ?3 AND (jrnID IS '*BB*') = ?4 "
          "ORDER BY rowid");
    if (!untied)
        return untied.error();
    bool any = false;
    std::int64_t countsPastMax = 0;
    std::int64_t withoutLines = 0;
    while (ledgers->step()) {
        const sqlite::Statement& ledger = *ledgers;
        SubledgerSums sums;
        if (ledger.int64(7) == 0) {
            const std::int64_t id = ledger.int64(8);
            // Merge step: skips counts of lower rowids and stops at this one or the first beyond
            // it. With subledgers 1, 2 and 3 and lines in 1 and 3, subledger 2 moves the statement
            // on to 3, finds no match and keeps sums at zero; subledger 3 then matches without
            // another step.
            while (haveCounted && counted->int64(0) < id)
                haveCounted = counted->step();
            if (!counted->ok())
                return counted->error();
            if (haveCounted && counted->int64(0) == id)
                sums = { counted->int64(1), counted->real(2), counted->real(3) };
            // The schema's count starting at 1 has no place for one without lines.
            if (sums.lines == 0 && m_layout.transactionsNeedLines) {
                // Skipping here is harmless to the pass over the tied lines, since a subledger
                // with no counted lines has no rows there to consume. It also comes before the
                // enclosing element is opened.
                ++withoutLines;
                continue;
            }
        }
        // Opened at the first subledger actually written, so no empty subledgers element appears
        // when there are none or all were skipped.
        if (!any)
            m_doc->open(3, "subledgers");
        any = true;
        const std::string_view type = ledger.textView(0);
        m_doc->open(4, "subledger");
        writeSubledgerType(type);
        m_doc->optionalValue(5, "sbDesc", m_run.checkElement("Subadministratie", type, "sbDesc", ledger.textView(1)));
        if (ledger.int64(7) == 0) {
            writeSubledgerSums(ledger, type, sums, countsOfLines, totalsOfLines);
            if (pastCountMax(sums.lines))
                ++countsPastMax;
        } else {
            // For untied lines the query itself computed the count and totals, so there is no
            // stored value to compare them with.
            m_doc->plainValue(5, "linesCount", ledger.textView(2));
            if (pastCountMax(ledger.int64(2)))
                ++countsPastMax;
            writeAmountOf(*m_doc, 5, "totalDebit", ledger, 3, m_scratch);
            writeAmountOf(*m_doc, 5, "totalCredit", ledger, 4, m_scratch);
        }
        const std::int64_t kind = ledger.int64(7);
        if (kind == 0) {
            const std::int64_t id = ledger.int64(8);
            // Stops on the first line of a later subledger and leaves the statement there for that
            // one. No skipping is needed: each tied line belongs to an existing subledger, and
            // those come by in the same rowid order.
            while (haveTied && tied->int64(kTiedTo) == id) {
                writeSubledgerLine(*tied, type);
                if (Status s = m_run.stopped(); !s)
                    return s;
                haveTied = tied->step();
            }
            if (!tied->ok())
                return tied->error();
        } else {
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            untied->reset();
            untied->bind(1, type);
            bindKeyPart(*untied, 2, ledger, 5);
            bindKeyPart(*untied, 3, ledger, 6);
            // Turns the kind back into the result of the jrnID test: 1 selects the "*BB*" lines, 0
            // the others.
            untied->bind(4, kind == 1 ? 1 : 0);
            while (untied->step()) {
                writeSubledgerLine(*untied, type);
                if (Status s = m_run.stopped(); !s)
                    return s;
            }
            if (!untied->ok())
                return untied->error();
        }
        m_doc->close(4, "subledger");
    }
    // The loop also ends when a step fails, so without this test a partial list would pass for a
    // complete one.
    if (!ledgers->ok())
        return ledgers->error();
    if (countsPastMax > 0)
        warnCount("Subadministratie", std::to_string(countsPastMax) + " subadministraties");
    if (withoutLines > 0)
        m_run.warnValue("Subadministratie", std::to_string(withoutLines) + " subadministraties", "linesCount", "",
            "zonder regels; niet geschreven (het " + std::string(m_layout.countSchema) + "-schema telt vanaf 1 regel)");
    if (countsOfLines > 0)
        m_run.warnValue("Subadministratie", std::to_string(countsOfLines) + " subadministraties", "linesCount", "",
            "leeg; het aantal van hun regels geschreven");
    if (totalsOfLines > 0)
        m_run.warnValue("Subadministratie", std::to_string(totalsOfLines) + " totalen", "totalDebit, totalCredit", "",
            "leeg; het totaal van hun regels geschreven");
    for (const auto& [types, subledgers] : m_subledgerTypesWritten)
        m_run.warnValue("Subadministratie", std::to_string(subledgers) + " subadministraties", "sbType", types.first,
            "geen subadministratiesoort van het formaat; als " + types.second + " geschreven");
    if (any)
        m_doc->close(3, "subledgers");
    return Status::success();
}

// A stored subledger's count and totals: those of its lines, a stored value
// that is missing or differs reported (missing ones counted).
void XafSectionWriter::writeSubledgerSums(const sqlite::Statement& ledger, std::string_view type,
    const SubledgerSums& sums, std::int64_t& countsOfLines, std::int64_t& totalsOfLines)
{
    // The count stays in m_scratch for the report below; the totals reuse the same buffer, so they
    // have to come after it.
    m_scratch = std::to_string(sums.lines);
    m_doc->plainValue(5, "linesCount", m_scratch);
    // A missing count is tallied for one joint report, a differing one is reported by itself: with
    // 12 stored and 10 lines, 10 is written and 12 is named in the report.
    if (ledger.isEmpty(2))
        ++countsOfLines;
    else if (isStoredText(ledger, 2) || ledger.int64(2) != sums.lines)
        m_run.warnValue("Subadministratie", type, "linesCount", ledger.textView(2),
            "wijkt af van het aantal van de regels; " + m_scratch + " geschreven");
    for (const auto& [column, name, total] :
        { std::tuple { 3, "totalDebit", sums.debit }, std::tuple { 4, "totalCredit", sums.credit } }) {
        writeAmount(*m_doc, 5, name, total, m_scratch);
        if (ledger.isEmpty(column)) {
            // Counts totals rather than subledgers: one that lacks both debit and credit adds 2.
            ++totalsOfLines;
            continue;
        }
        // Compared through amountCents rather than as raw doubles, where a sum such as 0.1 + 0.2
        // already differs from 0.3. A stored text gives no value and therefore counts as
        // differing.
        const auto stored = isStoredText(ledger, column) ? std::nullopt : amountCents(ledger.real(column));
        if (!stored || stored != amountCents(total)) {
            std::string written;
            appendAmount(written, total);
            m_run.warnValue("Subadministratie", type, name, ledger.textView(column),
                "wijkt af van het totaal van de regels; " + written + " geschreven");
        }
    }
}

// The schema's subledger types; "C" and "S", the kinds of relations, are
// its customers' and suppliers' types, any other is "ZZ". A type changed
// is reported once, with the number of subledgers.
void XafSectionWriter::writeSubledgerType(std::string_view stored)
{
    // Known two-letter types keep the stored view, so type still equals stored unless it was
    // mapped. An empty type matches none of the codes and becomes "ZZ".
    std::string_view type = stored;
    if (equalsNoCase(stored, "C"))
        type = "CU";
    else if (equalsNoCase(stored, "S"))
        type = "SU";
    else if (!equalsNoCase(stored, "CS") && !equalsNoCase(stored, "CU") && !equalsNoCase(stored, "SU")
        && !equalsNoCase(stored, "ZZ"))
        type = "ZZ";
    // A difference in letter case alone is no change: "cu" is written as "CU" without a report,
    // while "C" written as "CU" is counted under that pair.
    if (type != stored && !(type.size() == stored.size() && equalsNoCase(type, stored)))
        ++m_subledgerTypesWritten[{ std::string(stored), std::string(type) }];
    if (type.size() == stored.size() && equalsNoCase(type, stored)) {
        std::string upper(stored);
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        m_doc->value(5, "sbType", upper);
    } else {
        m_doc->plainValue(5, "sbType", type);
    }
}

void XafSectionWriter::writeSubledgerLine(const sqlite::Statement& line, std::string_view type)
{
    XmlDocument& doc = *m_doc;
    std::string key(type);
    key += '/';
    key += line.textView(sNr);
    doc.open(5, "sbLine");
    for (int column = sNr; column <= sQntity; ++column) {
        const std::string_view name = kSubledgerLineNames[column];
        const std::string_view value = line.textView(column);
        switch (column) {
        case sNr:
        case sJrnID:
        case sTrNr:
        case sTrLineNr:
            m_run.checkElement("Subadmregel", key, name, value);
            doc.value(6, name, value);
            break;
        case sAmnt:
            // A missing amount leaves the element out instead of writing a zero.
            if (!line.isEmpty(sAmnt))
                writeAmountOf(doc, 6, "amnt", line, sAmnt, m_scratch);
            break;
        case sAmntTp:
            writeSide(doc, 6, "amntTp", value, "Subadmregel", key);
            break;
        case sInvDt:
        case sInvDueDt:
            // An empty date is left out silently; a text that does not read as a date is left out
            // as well, but reported.
            if (value.empty())
                break;
            if (const auto date = readDate(value))
                doc.dateValue(6, name, *date);
            else
                m_run.warnValue("Subadmregel", key, name, value, "geen datum");
            break;
        case sQntity:
            writeQuantity(doc, line, sQntity, "Subadmregel", key);
            break;
        default:
            m_run.checkElement("Subadmregel", key, name, value);
            doc.optionalValue(6, name, value);
            break;
        }
    }
    // The line is passed twice because the code and its details come from the same row. What a
    // block lacks is gathered in m_subledgerVatLacking, which write() reports per VAT code once
    // all sections are done.
    if (!line.textView(sVatID).empty())
        writeVatBlock(doc, 6, line, sVatID, line, sVatPerc, m_subledgerVatLacking, m_scratch);
    // The block needs both parts: a currency code without an amount, or an amount without a code,
    // writes nothing.
    if (!line.textView(sCurCode).empty() && !line.isEmpty(sCurAmnt)) {
        doc.open(6, "currency");
        doc.value(7, "curCode", line.textView(sCurCode));
        writeAmountOf(doc, 7, "curAmnt", line, sCurAmnt, m_scratch);
        doc.close(6, "currency");
    }
    doc.close(5, "sbLine");
}

} // namespace tallyrin::exports::xaf
