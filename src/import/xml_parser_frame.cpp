/*
 * Receives the XML reader's events and drives a derived parser with them: a start tag becomes a
 * token on a stack, text gathers in m_text, and the end tag pops the token, finishes the text and
 * calls onEnd(). Finishing has a fixed order: special characters, decoding of restored bytes, the
 * number or date check, then the parser's step, which therefore sees the final text. The first
 * half depends on attach() for byte offsets and places in the file. Once m_failure is set, later
 * events are passed over. The rest holds rows back until their line is stored and builds the rows
 * the financial parsers share.
 */
#include "import/xml_parser_frame.h"

#include "core/amount_rule.h"
#include "core/string_helpers.h"
#include "core/utilities.h"
#include "import/value_checks.h"
#include "import/xaf_fields.h"

#include <array>

#include <exception>

namespace tallyrin::import {

namespace {

// The field must hold a number or a date.
bool valueChecked(Tok field);

} // namespace

// `run` and `rows` are kept as references and must outlive the parser. Special characters are
// replaced when the user's option asks for it and the parser did not pass Kept; either one alone
// leaves the text as it is.
XmlParserFrame::XmlParserFrame(ImportRun& run, RowSink& rows, bool stripPrefix, SpecialCharacters special)
    : m_run(run)
    , m_rows(rows)
    , m_stripPrefix(stripPrefix)
    , m_deleteSpecial(run.options().deleteSpecial && special == SpecialCharacters::Replaced)
{
    // Starting capacities, not limits: longer texts and deeper nesting make the buffers grow.
    m_text.reserve(256);
    m_open.reserve(32);
}

// The origin is kept as a pointer, so it must live as long as events arrive. Without one, text has
// no byte offset (-1), blanked bytes are not put back and errors carry no line or column.
void XmlParserFrame::attach(EventOrigin& origin, TextDecoding decoding)
{
    m_origin = &origin;
    m_decoding = std::move(decoding);
}

// Blanked bytes of markup, of text nobody collects and of skipped elements are
// dropped when the next text arrives, and at every start tag once many wait, so the
// queue holds little more than one chunk's worth whatever the parser skips.
void XmlParserFrame::trimBlankedBytes()
{
    // Text still to come starts at or after the current event, so blanked bytes before it can no
    // longer be claimed by collect().
    if (m_queue.size() > kQueueTrimSize)
        m_queue.dropBefore(m_origin->currentByteIndex());
}

// The result is a view into m_text: it holds until the text is next changed, at the latest when
// endElement() clears it.
std::string_view XmlParserFrame::trimmedText() const
{
    return trimmed(m_text);
}

void XmlParserFrame::startElement(std::string_view name, const SaxAttributes& attributes)
{
    if (m_failure)
        return;
    trimBlankedBytes();
    // Inside a skipped element only the depth is counted; nothing goes on m_open. With <a> skipped
    // and <b/> inside it, the depth runs 1 at <a>, 2 at <b>, 1 at </b> and 0 at </a>.
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return;
    }
    // Text counts from here on, but m_text is not emptied: record() does that for the elements
    // whose text is wanted.
    m_data = true;
    const Tok token = m_tokens(m_stripPrefix ? withoutPrefix(name) : name);
    // Pushed before onStart(), because that step may call skipElement(); the end tag of the
    // skipped element still pops this entry.
    m_open.push_back(token);
    m_startName = name;
    // An exception from the parser's step ends here as a stored failure instead of passing through
    // the XML reader that delivers the event.
    try {
        onStart(token, attributes);
    } catch (const std::exception& e) {
        fail(name, exceptionText(e).c_str());
    } catch (...) {
        fail(name, "onbekende fout");
    }
    // The name is a view that is valid during the event, so it is not left behind for later steps.
    m_startName = {};
}

void XmlParserFrame::endElement(std::string_view name)
{
    if (m_failure)
        return;
    bool skippedElement = false;
    if (m_skipDepth > 0) {
        if (--m_skipDepth > 0)
            return;
        // This is the end tag of the skipped element itself. Its token is on the stack and has to
        // come off, but onEnd() is not called for it.
        skippedElement = true;
    }
    m_data = false;
    // The token comes from the stack, so the name needs no second lookup and is sure to match the
    // one onStart() got.
    const Tok token = m_open.empty() ? Tok::Unknown : m_open.back();
    if (!m_open.empty())
        m_open.pop_back();
    if (skippedElement) {
        m_text.clear();
        m_restoredHigh.clear();
        return;
    }
    // Taken before decoding, which can lengthen the text: checkValue() needs the length as read.
    const std::size_t rawSize = m_text.size();
    if (m_deleteSpecial) {
        // One byte replaces one byte, so the positions in m_restoredHigh still hold for the
        // decoding below. All six characters are ASCII and thus never part of a longer UTF-8
        // sequence.
        for (char& c : m_text) {
            if (c == '?' || c == '#' || c == '/' || c == '\\' || c == '&' || c == '*')
                c = ' ';
        }
    }
    // Restored bytes of 128 and above are still in the file's encoding. If decode() returns false
    // the text stays as collected. Swapping lets both buffers keep their memory for the next
    // element.
    if (!m_restoredHigh.empty()) {
        if (m_decoding.decode(m_text, m_restoredHigh, m_converted))
            m_text.swap(m_converted);
        m_restoredHigh.clear();
    }
    // Holds when the ending element is the one recorded last; a parent that closes after the
    // parser cleared the tag is not checked. It has to run before onEnd(), as it may replace the
    // text and sets what checkedNumber() returns.
    if (token == m_tag && token != Tok::Unknown && valueChecked(token))
        checkValue(token, rawSize);
    m_endName = name;
    try {
        onEnd(token);
    } catch (const std::exception& e) {
        fail(name, exceptionText(e).c_str());
    } catch (...) {
        fail(name, "onbekende fout");
    }
    m_endName = {};
    m_text.clear();
    m_restoredHigh.clear();
}

void XmlParserFrame::collect(std::string_view text)
{
    // -1: text that does not come from the file itself.
    const std::int64_t start = m_origin ? m_origin->currentByteIndex() : -1;
    // One element's text can arrive in several runs; the first run's offset is kept as the place
    // where the value begins.
    if (m_text.empty() && m_origin)
        m_textStart = start;
    if (m_queue.empty() || start < 0) {
        m_text.append(text);
        return;
    }
    const std::int64_t end = start + static_cast<std::int64_t>(text.size());
    const std::size_t base = m_text.size();
    m_text.append(text);
    if (m_queue.front().offset() >= end) // nothing blanked in the text or before it
        return;
    // What lies before this run was blanked in markup or in text that was not collected, and must
    // not end up in this field.
    m_queue.dropBefore(start);
    const BlankedByte* b = m_queue.begin();
    for (const BlankedByte* const last = m_queue.end(); b != last && b->offset() < end; ++b) {
        // Turns a file offset into a position in m_text. With 4 bytes collected before, a run
        // starting at byte 100 and a blanked byte at 103, the byte goes back at 4 + 3 = 7.
        const std::size_t at = base + static_cast<std::size_t>(b->offset() - start);
        m_text[at] = b->byte();
        if (static_cast<unsigned char>(b->byte()) >= 0x80)
            m_restoredHigh.push_back(static_cast<std::uint32_t>(at));
    }
    // Removes what was just put back. Bytes at or beyond `end` stay queued for later text, which
    // relies on the queue being in ascending order of offset.
    m_queue.popTo(b);
}

namespace {

// CommaAmount: an amount whose decimals may follow a comma (FEC). LineAmount:
// such an amount that the parser refuses itself when it is no number (a FEC
// line's). DateTime: a date with a time of day. DateOrDateTime: either (FEC).
// CompactDate: "yyyymmdd" or a date.
enum class ValueKind : std::uint8_t {
    // Must stay the first enumerator: its value 0 is what the table below holds for every field it
    // does not list.
    Other,
    Amount,
    CommaAmount,
    LineAmount,
    Date,
    DateTime,
    DateOrDateTime,
    CompactDate
};

// The fields the parsers store that must be a number or a date, of every family.
constexpr std::array<ValueKind, static_cast<std::size_t>(Tok::Count)> valueKinds()
{
    std::array<ValueKind, static_cast<std::size_t>(Tok::Count)> kinds {};
    for (Tok t : { Tok::amnt, Tok::curAmnt, Tok::vatAmnt, Tok::vatPerc, Tok::debitAmount, Tok::creditAmount,
             Tok::currencyDebitAmount, Tok::currencyCreditAmount, Tok::vatAmount, Tok::vatPercentage, Tok::Amount,
             Tok::CurrencyAmount, Tok::TaxPercentage,
             // cash registers
             Tok::costPrice, Tok::lineAmntEx, Tok::lineAmntIn, Tok::ppu, Tok::qnt, Tok::totDscAmnt, Tok::totPaidAmnt,
             Tok::totRaiseAmnt, Tok::totTransAmntEx, Tok::totTransAmntIn, Tok::totVatAmnt, Tok::transAmntEx,
             Tok::transAmntIn, Tok::totLineDscAmnt, Tok::totLineRaiseAmnt, Tok::vatBasAmnt,

             // trips
             Tok::businessDistance, Tok::commuteDistance, Tok::deviantDistance, Tok::privateDistance, Tok::tripDistance,
             Tok::odo, Tok::vehicleOdoMeterCount, Tok::vehicleOdoMeterCountStart, Tok::vehicleOdoMeterCountEnd,
             Tok::lat, Tok::lon, Tok::dop, Tok::sat,
             // payroll
             Tok::Bdr, Tok::BdrTar, Tok::Bijtelperc, Tok::CatprijsAuto, Tok::PrLnWgf, Tok::PrWgf, Tok::TotLnLbPh,
             Tok::AantUrn, Tok::AantSV, Tok::TotAantInkVrhVast, Tok::WrdPrGebrAut, Tok::WrknBijdrAut })
        kinds[static_cast<std::size_t>(t)] = ValueKind::Amount;
    for (Tok t : { Tok::Debit, Tok::Credit, Tok::Montant })
        kinds[static_cast<std::size_t>(t)] = ValueKind::LineAmount;
    kinds[static_cast<std::size_t>(Tok::Montantdevise)] = ValueKind::CommaAmount;
    for (Tok t : { Tok::trDt, Tok::effDate, Tok::settDate, Tok::invDt, Tok::invDueDt, Tok::opBalDate,
             Tok::transactionDate, Tok::effectiveDate, Tok::ValueDate,
             // cash registers
             Tok::bookDate, Tok::dateCreated, Tok::dateOfEntry, Tok::endDate, Tok::endDatePeriod, Tok::eventDate,
             Tok::lineDate, Tok::startDate, Tok::startDatePeriod, Tok::transDate,
             // payroll
             Tok::AandatAud, Tok::Ingdat, Tok::Enddat, Tok::IngdatERDWGA, Tok::EnddatERDWGA, Tok::IngdatERDZW,
             Tok::EnddatERDZW, Tok::DatAanvSect, Tok::DatEindSect, Tok::DatAfg, Tok::DatGtm })
        kinds[static_cast<std::size_t>(t)] = ValueKind::Date;
    for (Tok t :
        { Tok::dateTimeCreated, Tok::reportingStartDateTime, Tok::reportingEndDateTime, Tok::vehicleUseStartDateTime,
            Tok::vehicleUseEndDateTime, Tok::startDateTime, Tok::endDateTime, Tok::pointDateTime, Tok::changeDateTime,
            Tok::dateTime, Tok::usePeriodStartDateTime, Tok::usePeriodEndDateTime, Tok::tripStartDateTime,
            Tok::tripEndDateTime, Tok::vehicleOdoMeterCountEndDateTime })
        kinds[static_cast<std::size_t>(t)] = ValueKind::DateTime;
    for (Tok t : { Tok::DateCloture, Tok::EcritureDate, Tok::ValidDate })
        kinds[static_cast<std::size_t>(t)] = ValueKind::DateOrDateTime;
    kinds[static_cast<std::size_t>(Tok::Gebdat)] = ValueKind::CompactDate;
    return kinds;
}

// The amount kinds fall under the default; checkValue() judges those itself and does not ask here.
bool fits(ValueKind kind, std::string_view text)
{
    switch (kind) {
    case ValueKind::Date:
        return isIsoDate(text);
    case ValueKind::DateTime:
        return isIsoDateTime(text);
    case ValueKind::DateOrDateTime:
        return isIsoDate(text) || isIsoDateTime(text);
    case ValueKind::CompactDate:
        return isIsoDate(text) || isCompactDate(text);
    default:
        return true;
    }
}

// Built at compile time and indexed by token, so the check at each end tag is a single array
// lookup.
constexpr auto kValueKinds = valueKinds();

bool valueChecked(Tok field)
{
    return kValueKinds[static_cast<std::size_t>(field)] != ValueKind::Other;
}

} // namespace

void XmlParserFrame::checkValue(Tok field, std::size_t rawSize)
{
    // Forgets the previous field's reading first, so that checkedNumber() cannot hand it out for
    // this field.
    m_numberField = Tok::Unknown;
    const ValueKind kind = kValueKinds[static_cast<std::size_t>(field)];
    if (kind == ValueKind::Other)
        return;
    const bool amount = kind == ValueKind::Amount || kind == ValueKind::CommaAmount || kind == ValueKind::LineAmount;
    if (amount) {
        // Kept for the parser's end step, which reads the amount from it.
        m_checkedNumber = decimalNumber(m_text, kind != ValueKind::Amount);
        // Set even when the reading failed: checkedNumber() then points to an empty optional
        // ("read, but no number"), which differs from the null it returns for a field that was not
        // read.
        m_numberField = field;
        if (m_checkedNumber || trimmed(m_text).empty())
            return;
        // Thousands separators, a decimal comma or an exponent: the number is
        // stored in place of the text.
        if (std::optional<std::string> number = amountAsManualNumber(m_text)) {
            m_text = std::move(*number);
            // Read again so that the number matches the text now stored; otherwise the end step
            // would still find the failed reading.
            m_checkedNumber = decimalNumber(m_text);
            return;
        }
        if (kind == ValueKind::LineAmount)
            return;
    } else if (trimmed(m_text).empty() || fits(kind, m_text)) {
        return;
    }
    // A warning does not stop the parse: the text is left unchanged and goes on to onEnd().
    Error warning = Error::make(ErrorKind::Format,
        amount ? "geen getal, ongewijzigd opgeslagen" : "geen datum, ongewijzigd opgeslagen",
        m_run.currentFile.string());
    warning.field = std::string(tokenName(field));
    warning.excerpt = m_text;
    if (m_origin) {
        // At the field's end tag; the value begins its length in the file
        // (references and CDATA markup included) earlier on the same line.
        const TextPlace place = m_origin->currentPlace();
        warning.line = place.line;
        warning.column = place.column;
        const std::int64_t end = m_origin->currentByteIndex();
        // For "a&amp;b" the text has 3 bytes but the file 7: with the end tag at column 27 the
        // value begins at 27 - 7 = 20. The length as read serves when the offsets are not known.
        const auto inFile
            = m_textStart >= 0 && end >= m_textStart ? end - m_textStart : static_cast<std::int64_t>(rawSize);
        // A value with a line break began on an earlier line, so the end tag's own place is
        // reported instead.
        if (m_text.find('\n') == std::string::npos && warning.column > inFile)
            warning.column -= inFile;
    }
    m_run.warnings.add(std::move(warning));
}

// Records the error and does not throw, so the calling step runs on until it returns by itself.
void XmlParserFrame::refuse(std::string message)
{
    stopAt(Error::make(ErrorKind::Format, std::move(message), m_run.currentFile.string()));
}

void XmlParserFrame::fail(std::string_view where, const char* what)
{
    stopAt(Error::make(ErrorKind::Invalid,
        "Onverwachte fout bij het element <" + std::string(where) + ">: " + std::string(what ? what : ""),
        m_run.currentFile.string()));
}

// The place is read while the offending event is still the current one. Setting m_failure makes
// the handlers ignore whatever events still arrive after stop().
void XmlParserFrame::stopAt(Error error)
{
    if (m_origin) {
        const TextPlace place = m_origin->currentPlace();
        error.line = place.line;
        error.column = place.column;
        m_origin->stop();
    }
    m_failure = std::move(error);
}

void XmlParserFrame::holdForLine(const Record& row)
{
    // m_held does not shrink between lines; m_heldCount says how many slots are in use. After a
    // line with three rows, a line with two overwrites slots 0 and 1, and slot 2 is left stale
    // beyond the count.
    if (m_heldCount == m_held.size())
        m_held.push_back(row);
    else
        m_held[m_heldCount] = row;
    ++m_heldCount;
}

// The line must go in before its held rows, which follow in the order they were read. Setting
// lineRowID to an empty value is what sets them apart from rows stored by insertHeldUntied().
void XmlParserFrame::insertLine(Record& line)
{
    m_rows.insert(line);
    for (std::size_t i = 0; i < m_heldCount; ++i) {
        m_held[i].set(Col::lineRowID, {});
        m_rows.insert(m_held[i]);
    }
    m_heldCount = 0;
}

void XmlParserFrame::insertHeldUntied()
{
    for (std::size_t i = 0; i < m_heldCount; ++i)
        m_rows.insert(m_held[i]);
    m_heldCount = 0;
}

namespace xaf {

// The minus may stand anywhere: "12.50-" becomes "12.50", and "5-3-" becomes "53-".
void removeFirstMinus(std::string& text)
{
    if (const std::size_t minus = text.find('-'); minus != std::string::npos)
        text.erase(minus, 1);
}

void applySignRule(Record& line, bool recordSign)
{
    const std::string_view amount = line.get(Col::amnt);
    // Only a minus in front turns the side; an empty amount or one like "5.00-" is left alone and
    // counts as "P". "-5.00" on side D becomes "5.00" on side C with "N".
    if (amount.empty() || amount.front() != '-') {
        if (recordSign)
            line.set(Col::amntOriginalSign, "P");
        return;
    }
    if (recordSign)
        line.set(Col::amntOriginalSign, "N");
    // The other side by the amount rule, which counts every side but D and d as
    // credit: "-5.00 X" is worth 5.00 and becomes "5.00 D".
    line.set(Col::amntTp, core::isDebitSide(line.get(Col::amntTp)) ? "C" : "D");
    line.eraseFirst(Col::amnt);
}

void startOpeningJournal(Record& journal)
{
    journal.reset(Table::Dagboek);
    journal.set(Col::jrnID, kOpeningJournal);
    journal.set(Col::desc, kOpeningJournalDesc);
    journal.set(Col::jrnTp, "O");
}

void startOpeningTransaction(
    Record& transaction, std::string_view description, bool periodPrefix, std::string_view date)
{
    transaction.reset(Table::Transacties);
    transaction.set(Col::jrnID, kOpeningJournal);
    // The same "*" that startOpeningLine() puts in Trnr; together with the shared jrnID it links
    // the lines to this transaction.
    transaction.set(Col::nr, "*");
    transaction.set(Col::desc, description);
    transaction.set(Col::periodNumber, periodPrefix ? "00" : "0");
    transaction.set(Col::trDt, date);
}

void startOpeningLine(Record& line, std::string_view date, std::string_view description)
{
    line.reset(Table::Transactieregels);
    line.set(Col::jrnID, kOpeningJournal);
    line.set(Col::Trnr, "*");
    line.set(Col::periodNumber, "0");
    line.set(Col::trDt, date);
    line.set(Col::effDate, date);
    line.set(Col::Trdesc, description);
    line.set(Col::desc, description);
}

void completeOpeningLine(Record& line, std::string_view startDate, std::string& scratch)
{
    // The order matters, because the effective date copies the transaction date. With both empty
    // and a start date of 2024-01-01, both become 2024-01-01; a transaction date of 2024-01-05 is
    // kept and copied.
    if (line.get(Col::trDt).empty())
        line.set(Col::trDt, startDate);
    if (line.get(Col::effDate).empty()) {
        // get() returns a view into the record that set() is about to change, so the value is
        // copied out first.
        scratch = line.get(Col::trDt);
        line.set(Col::effDate, scratch);
    }
}

void startVatDetail(Record& vat, const Record& transaction, std::string_view journal, std::string_view lineNr)
{
    vat.reset(Table::BTWdetails);
    // Transaction number, journal and line number together point the detail to its line.
    vat.set(Col::Trnr, transaction.get(Col::nr));
    vat.set(Col::jrnID, journal);
    vat.set(Col::nr, lineNr);
    vat.set(Col::Soort, "T");
}

void setCurrencyOrVatField(Record& line, Record& vat, Tok field, std::string_view text)
{
    // The currency table is tried first, and a field in neither table is dropped without a
    // message.
    if (const ElementField* row = kCurrencyFields.find(field)) {
        line.set(row->column, text);
    } else if (const ElementField* row = kVatFields.find(field)) {
        vat.set(row->column, text);
        line.set(row->column, text);
    }
}

} // namespace xaf

} // namespace tallyrin::import
