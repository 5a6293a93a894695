// FEC in XML: the fiscal years ("exercice") with their journals, entries
// ("ecriture") and entry lines ("ligne"), and the accounts and auxiliary
// accounts the lines name.

#include "import/fec_xml_parser.h"

#include "core/string_helpers.h"
#include "core/text_value.h"
#include "database/working_schema.h"
#include "import/element_fields.h"
#include "import/value_checks.h"

#include <optional>

namespace tallyrin::import {

namespace {

// "journal" (JournalCode is also kept for its entries).
constexpr ElementFields kJournalFields { {
    { Tok::JournalCode, Col::jrnID },
    { Tok::JournalLib, Col::desc },
} };

// "ecriture" (number and label are also kept for its lines).
constexpr ElementFields kEntryFields { {
    { Tok::EcritureNum, Col::nr },
    { Tok::EcritureLib, Col::desc },
    { Tok::EcritureDate, Col::trDt },
} };

// The mark for "no separator" in DecimalNumber::separator; every index by that field is preceded
// by a test against it.
constexpr std::size_t kNone = std::string_view::npos;

// The number with a point before its decimals; `scratch` holds it when the
// text has a comma.
std::string_view withPoint(const DecimalNumber& number, std::string& scratch)
{
    // Text without a comma is returned as it stands, without a copy. The result therefore points
    // into either the number's own text or `scratch`, and is good only until one of them changes;
    // a caller that keeps it must copy it.
    if (number.separator == kNone || number.text[number.separator] == '.')
        return number.text;
    scratch.assign(number.text);
    scratch[number.separator] = '.';
    return scratch;
}

// The number is "0.00" once written with a point.
bool zeroWithTwoDecimals(const DecimalNumber& number)
{
    // With the separator at index 1 both "0.00" and "0,00" pass. "0", "0.0" and "-0.00" do not, so
    // a debit written that way is stored as an amount.
    const std::string_view t = number.text;
    return t.size() == 4 && t[0] == '0' && number.separator == 1 && t[2] == '0' && t[3] == '0';
}

// The number reads as zero. A digit other than 0 in the whole part or among the
// first 300 decimals makes it read as more than zero; a later one is read, as
// the decimals before it may still read as zero.
bool readsAsZero(const DecimalNumber& number, std::string& scratch)
{
    std::size_t firstNonZero = 0;
    const std::string_view t = number.text;
    // Steps over signs, zeros and the separator alike. For "0.05" it stops at index 3, two places
    // past the separator at 1, so the number is more than zero without any conversion.
    while (firstNonZero < t.size() && (t[firstNonZero] < '1' || t[firstNonZero] > '9'))
        ++firstNonZero;
    if (firstNonZero == t.size())
        return true;
    if (number.separator == kNone || firstNonZero < number.separator || firstNonZero - number.separator <= 300)
        return false;
    return core::leadingNumber(withPoint(number, scratch)) == 0;
}

} // namespace

namespace fec {

bool decimalAmount(std::string_view text, std::string& out)
{
    const std::optional<DecimalNumber> number = decimalNumber(text, /*commaToo=*/true);
    if (!number)
        return false;
    // The comma is replaced in place, so the length stays the same: "1234,56" has its separator at
    // 4 and becomes "1234.56".
    out.assign(number->text);
    if (number->separator != kNone)
        out[number->separator] = '.';
    return true;
}

std::string_view sideOfSens(std::string_view sens)
{
    sens = trimmed(sens);
    if (sens == "D" || sens == "d" || sens == "+1")
        return "D";
    if (sens == "C" || sens == "c" || sens == "-1")
        return "C";
    return {};
}

std::string_view dateOfDateTime(std::string_view text)
{
    const std::string_view date = trimmed(text);
    const std::size_t t = date.find('T');
    // The whole text must be a valid date with time before it is cut, as a "T" alone proves
    // nothing. "2023-03-31T00:00:00" has its T at 10 and gives "2023-03-31"; a refused text goes
    // back untrimmed.
    if (t == std::string_view::npos || !isIsoDateTime(date))
        return text;
    return date.substr(0, t);
}

std::string periodOfDate(std::string_view date, bool periodPrefix)
{
    // Tests the length as well, so a text that is too short ends in an empty period instead of a
    // read past its end.
    const auto digit = [&](std::size_t i) { return i < date.size() && date[i] >= '0' && date[i] <= '9'; };
    if (!(digit(0) && digit(1) && digit(2) && digit(3)))
        return {};
    std::size_t at = 4; // the month's first digit
    if (date.size() > 4 && (date[4] == '-' || date[4] == '/'))
        at = 5;
    if (!(digit(at) && digit(at + 1)))
        return {};
    // After a separator the month is exactly two digits, so "2023-0315" gives nothing. In
    // "20230315" the digit after the month is the day's first, which is why the test is limited to
    // the form with a separator.
    if (at == 5 && digit(at + 2))
        return {};
    const int month = (date[at] - '0') * 10 + (date[at + 1] - '0');
    if (month < 1 || month > 12)
        return {};
    if (periodPrefix || month >= 10)
        return std::string(date.substr(at, 2));
    // Only months 1 to 9 get here, so one character is enough: "2023-03-31" gives month 3 and the
    // text "3".
    return std::string(1, static_cast<char>('0' + month));
}

} // namespace fec

XMLfecXML::XMLfecXML(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows, /*stripPrefix=*/false, SpecialCharacters::Kept)
{
}

// Writes the values as they are at the time of the call. Journal and entry rows are stamped at
// their end and lines at their start, so "DateCloture" has to come before the journals for their
// rows to carry the year.
void XMLfecXML::stamp(Record& record)
{
    record.set(Col::companyIdent, m_companyId);
    record.set(Col::fiscalYear, m_year);
}

// Each phase reacts to the one element that opens the next level. In the phases that read fields,
// any other element goes to record(), whose tag onEnd picks up when an element ends.
void XMLfecXML::onStart(Tok token, const SaxAttributes& attributes)
{
    switch (m_phase) {
    case FecPhase::BeforeRoot:
        if (token == Tok::comptabilite) {
            // Entries and lines copy m_hulp as their journal when they start, so "JournalCode"
            // must precede the entries of its journal. Until the first code is read they take this
            // namespace.
            m_hulp = attributes.value("xmlns");
            m_lineStale = true;
            m_endTag = false;
            m_phase = FecPhase::Root;
        }
        return;
    case FecPhase::Root:
        if (token == Tok::exercice) {
            m_header.reset(Table::Algemeen);
            m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
            m_header.set(Col::ADFtype, database::kFecSourceType);
            // Each fiscal year gets the same company code, so rows of different years differ in
            // m_year alone. It is cleared here so that a year without a closing date does not take
            // over the previous one.
            m_companyId = "FEC01";
            m_year.clear();
            m_lineStale = true;
            m_ledgerStale = true;
            m_phase = FecPhase::FiscalYear;
            m_run.setStatus("TRAN");
            m_run.setCount(0);
        }
        return;
    case FecPhase::FiscalYear:
        if (token == Tok::journal) {
            m_journal.reset(Table::Dagboek);
            m_phase = FecPhase::Journal;
        } else {
            record(token);
        }
        return;
    case FecPhase::Journal:
        if (token == Tok::ecriture) {
            m_entry.reset(Table::Transacties);
            m_entry.set(Col::jrnID, m_hulp);
            // An entry never passes its number, piece, dates or label on to the next.
            m_entryNr.clear();
            m_pieceRef.clear();
            m_validDate.clear();
            m_period.clear();
            m_entryDesc.clear();
            m_lineStale = true;
            m_phase = FecPhase::Entry;
        } else {
            record(token);
        }
        return;
    case FecPhase::Entry:
        if (token == Tok::ligne) {
            // The first line after a change builds the carried columns anew; the lines after it
            // keep those and drop only their own fields. Code that changes a carried value must
            // set m_lineStale, or the next lines keep the old one.
            if (m_lineStale) {
                m_line.reset(Table::Transactieregels);
                m_line.set(Col::jrnID, m_hulp);
                m_line.set(Col::Trnr, m_entryNr);
                m_line.set(Col::trDt, m_validDate);
                m_line.set(Col::periodNumber, m_period);
                m_line.set(Col::Trdesc, m_entryDesc);
                m_line.set(Col::docRef, m_pieceRef);
                stamp(m_line);
                // Taken after the stamp and before any field of the line itself is set. A column
                // set earlier by the line's own fields would be counted as carried and pass to the
                // next line.
                m_lineCarried = m_line.mask();
                m_lineStale = false;
            } else {
                m_line.keepOnly(m_lineCarried);
            }
            // Both are emptied for each line, so that amountComplete judges this line's pair and
            // not a value left by the one before.
            m_montant.reset();
            m_sens.reset();
            m_phase = FecPhase::Line;
        } else {
            record(token);
        }
        return;
    default:
        record(token);
        return;
    }
}

void XMLfecXML::onEnd(Tok token)
{
    // Read before clearTag(), which the phases below call first. The recorded field and the ending
    // element are separate things: `field` says what the text fills, `token` whether the level
    // closes.
    const Tok field = tag();
    switch (m_phase) {
    case FecPhase::BeforeRoot:
        return;
    case FecPhase::Root:
        // Reached only once the fiscal years are closed; a root that ends while the parser is
        // still inside an "exercice" does not count as an end tag.
        if (token == Tok::comptabilite)
            m_endTag = true;
        return;
    case FecPhase::FiscalYear:
        clearTag();
        if (field == Tok::DateCloture) {
            m_header.set(Col::endDate, dateOfText());
            if (!text().empty()) {
                m_year = text().substr(0, 4);
                m_lineStale = true;
                m_ledgerStale = true;
            }
        }
        if (token == Tok::exercice) {
            const std::string_view endDate = m_header.get(Col::endDate);
            if (!endDate.empty()) {
                // Copied first, so that the value passed to set() is not a view obtained from the
                // same record. "2023-12-31" gives the year "2023"; without an end date the column
                // is left unset.
                m_scratch = endDate.substr(0, 4);
                m_header.set(Col::fiscalYear, m_scratch);
            }
            m_header.set(Col::companyIdent, m_companyId);
            // The header row follows the rows of its journals, as the fiscal year's fields are
            // complete only here. Journals and entries likewise come after what they contain.
            insert(m_header);
            m_phase = FecPhase::Root;
        }
        return;
    case FecPhase::Journal:
        clearTag();
        if (setField(m_journal, kJournalFields, field) && field == Tok::JournalCode) {
            m_hulp = text();
            m_lineStale = true;
        }
        if (token == Tok::journal) {
            stamp(m_journal);
            insert(m_journal);
            m_phase = FecPhase::FiscalYear;
        }
        return;
    case FecPhase::Entry:
        clearTag();
        endEntryField(field);
        if (token == Tok::ecriture) {
            m_entryDesc.clear();
            m_lineStale = true;
            stamp(m_entry);
            insert(m_entry);
            m_phase = FecPhase::Journal;
        }
        return;
    case FecPhase::Line:
        clearTag();
        endLineField(field, token);
        if (token == Tok::ligne) {
            // An incomplete pair has refused the file; the line is neither stored nor counted and
            // the phase stays at Line.
            if (!amountComplete())
                return;
            insert(m_line); // stamped at its start
            m_run.countOne();
            m_phase = FecPhase::Entry;
        }
        return;
    default:
        return;
    }
}

// Number and label go on to setField as well, since the entry's own row has them; piece and
// validation date serve the lines only. A line copies these values when it starts, so a field that
// ends after a line reaches only the lines that follow it.
void XMLfecXML::endEntryField(Tok field)
{
    // Each of these is carried by the entry's lines.
    switch (field) {
    case Tok::EcritureNum:
        m_entryNr = text();
        m_lineStale = true;
        break;
    case Tok::EcritureLib:
        m_entryDesc = text();
        m_lineStale = true;
        break;
    case Tok::PieceRef:
        m_pieceRef = text();
        m_lineStale = true;
        return;
    case Tok::EcritureDate:
        // The entry's row takes its date from "EcritureDate", whereas its lines take theirs, and
        // their period, from "ValidDate".
        m_entry.set(Col::trDt, dateOfText());
        return;
    case Tok::ValidDate:
        m_validDate = dateOfText();
        m_period = fec::periodOfDate(m_validDate, m_run.options().periodPrefix);
        m_lineStale = true;
        return;
    default:
        break;
    }
    setField(m_entry, kEntryFields, field);
}

void XMLfecXML::endLineField(Tok field, Tok token)
{
    switch (field) {
    case Tok::recordID:
        m_line.set(Col::nr, text());
        return;
    case Tok::CompteNum: {
        // The same scheme as for the line: company and year stay in the record, and the previous
        // account's number, type and label are dropped.
        if (m_ledgerStale) {
            m_ledger.reset(Table::Grootboek);
            stamp(m_ledger);
            m_ledgerStamped = m_ledger.mask();
            m_ledgerStale = false;
        } else {
            m_ledger.keepOnly(m_ledgerStamped);
        }
        m_ledgerMade = true;
        m_line.set(Col::accID, text());
        m_ledger.set(Col::accID, text());
        const char first = text().empty() ? '\0' : text().front();
        // The account's class decides: "411000" starts with 4 and gives "B", "607000" starts with
        // 6 and gives "P". An empty number also gives "P".
        m_ledger.set(Col::accTp, first >= '1' && first <= '5' ? "B" : "P");
        return;
    }
    case Tok::CompteLib:
        // A label before any account number of the file has no account to name.
        if (m_ledgerMade
            && m_ledgersOffered.add(
                m_ledger.get(Col::accID), m_ledger.get(Col::companyIdent), m_ledger.get(Col::fiscalYear))) {
            m_ledger.set(Col::accDesc, text());
            insert(m_ledger);
        }
        return;
    case Tok::CompteAuxNum:
    case Tok::CompAuxNum:
        m_relation.reset(Table::Relaties);
        m_relationMade = true;
        m_relation.set(Col::CUSTstatus, "C");
        m_relation.set(Col::custSupTp, "B");
        m_relation.set(Col::custSupID, text());
        m_line.set(Col::custSupID, text());
        return;
    case Tok::CompteAuxLib:
    case Tok::CompAuxLib:
        if (m_relationMade) {
            m_relation.set(Col::custSupName, text());
            stamp(m_relation);
            // As with accounts, the row is stored at the label and the key includes the year, so
            // the same auxiliary account is offered again in another fiscal year.
            if (m_relationsOffered.add(m_relation.get(Col::custSupID), m_companyId, m_year))
                insert(m_relation);
        }
        return;
    case Tok::Debit:
        setAmount("D", checkedNumber(token, field));
        return;
    case Tok::Credit:
        setAmount("C", checkedNumber(token, field));
        return;
    case Tok::Montant: {
        const std::optional<DecimalNumber>* checked = checkedNumber(token, field);
        // An empty "Montant" is refused too, unlike an empty "Debit" or "Credit".
        if (!checked || !*checked) {
            refuseAmount();
            return;
        }
        // Kept as a string of its own, because "Sens" may still have to come and both the
        // element's text and m_scratch are reused by then. A zero is kept as well.
        m_montant = std::string(withPoint(**checked, m_scratch));
        if (m_sens)
            setAmountWithSide();
        return;
    }
    case Tok::Sens: {
        const std::string_view side = fec::sideOfSens(text());
        if (side.empty()) {
            refuse("De <" + std::string(endName()) + "> van een boekingsregel is \"" + text()
                + "\"; een regel heeft als zijde d, D, c, C, +1 of -1.");
            return;
        }
        // The view points to a literal of sideOfSens, not to the element's text, so it stays valid
        // until the line ends.
        m_sens = side;
        if (m_montant)
            setAmountWithSide();
        return;
    }
    case Tok::Montantdevise:
        m_line.set(Col::curAmnt, text());
        return;
    case Tok::Idevise:
        m_line.set(Col::curCode, text());
        return;
    default:
        return;
    }
}

std::string_view XMLfecXML::dateOfText()
{
    return fec::dateOfDateTime(text());
}

void XMLfecXML::refuseAmount()
{
    refuse("Het bedrag <" + std::string(endName()) + "> van een boekingsregel is geen getal: \"" + text() + "\".");
}

void XMLfecXML::setAmountWithSide()
{
    m_line.set(Col::amnt, *m_montant);
    m_line.set(Col::amntTp, *m_sens);
}

bool XMLfecXML::amountComplete()
{
    // Having neither is complete too: that is a line which gives its amount as "Debit" and
    // "Credit".
    if (m_montant.has_value() == m_sens.has_value())
        return true;
    refuse(m_montant ? "Een boekingsregel heeft een <Montant> zonder <Sens>."
                     : "Een boekingsregel heeft een <Sens> zonder <Montant>.");
    return false;
}

// A number with a comma is stored with a point; a debit of exactly zero
// written "0.00" (or "0,00") and a credit of zero leave the line as it was.
// A text that is no number refuses the file.
void XMLfecXML::setAmount(std::string_view side, const std::optional<DecimalNumber>* checked)
{
    const bool debit = side == "D";
    // A result handed over by the frame is final, also when it holds no number; the text is parsed
    // here only when there is none.
    if (const std::optional<DecimalNumber> number = checked ? *checked : decimalNumber(text(), /*commaToo=*/true)) {
        // With Debit "0,00" and Credit "150,00" the debit returns here and the credit stores
        // 150.00 with side C. With Debit "150,00" and Credit "0" the credit returns and side D
        // stands. When neither is skipped, the one that ends last stands.
        if (debit ? zeroWithTwoDecimals(*number) : readsAsZero(*number, m_scratch))
            return;
        m_line.set(Col::amnt, withPoint(*number, m_scratch));
        m_line.set(Col::amntTp, side);
        return;
    }
    // Text of blanks only counts as empty and does not refuse the file.
    if (!trimmedText().empty()) {
        refuseAmount();
        return;
    }
    // An empty debit is an empty amount; an empty credit leaves the line as it was.
    if (debit) {
        m_line.set(Col::amnt, text());
        m_line.set(Col::amntTp, side);
    }
}

} // namespace tallyrin::import
