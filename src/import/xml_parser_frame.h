#pragma once

// The frame every XML auditfile parser shares: it turns the reader's events
// into tokens, collects the text of the current element (putting back the bytes
// the driver blanked, and making it UTF-8), and hands the parser a start and an
// end step per element. The parser keeps its place in the document in a phase
// and fills one record per kind of row.
//
// A parser derives from XmlParserFrame and implements onStart and onEnd:
//   - onStart(token, attributes): open a deeper phase (and make a record), or
//     call record(token) to collect the element's text as a field, or nothing;
//   - onEnd(token): store text() in the field named by tag() (setField with the
//     record's table of fields), then clear the tag (the field half), and
//     complete a row or leave a phase if `token` closes one (the name half).
// A failure inside a step (an exception) stops the parse; failure() holds it.

#include "import/element_fields.h"
#include "import/import_rows.h"
#include "import/value_checks.h"
#include "import/xml_byte_cleaning.h"
#include "import/xml_element_tokens.h"
#include "import/xml_import_run.h"
#include "platform/result.h"
#include "platform/sax_events.h"
#include "platform/sax_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

// What the option to delete special characters does to the text of an element
// at its end: "?", "#", "/", the backslash, "&" and "*" become spaces, or stay.
enum class SpecialCharacters : std::uint8_t { Replaced, Kept };

class XmlParserFrame : public SaxHandler {
public:
    // `stripPrefix`: element names lose their first namespace prefix.
    XmlParserFrame(ImportRun& run, RowSink& rows, bool stripPrefix = false,
        SpecialCharacters special = SpecialCharacters::Replaced);

    // Before the first chunk: where this parser's events come from and the
    // encoding the file declares.
    void attach(EventOrigin& origin, TextDecoding decoding);
    // The bytes of the file that the cleaning blanked and the text has not taken
    // back yet; the feeding appends each chunk's.
    BlankedByteQueue& blankedBytes() { return m_queue; }
    const BlankedByteQueue& blankedBytes() const { return m_queue; }
    // Blanked bytes before the current event are dropped at a start tag once this many wait.
    static constexpr std::size_t kQueueTrimSize = std::size_t { 1 } << 16;
    // True for the first (or only) file of the driver's run.
    void setFirstFile(bool first) { m_first = first; }

    void startElement(std::string_view name, const SaxAttributes& attributes) final;
    void endElement(std::string_view name) final;
    // Most runs of text come between tags (the white space of the layout) and
    // are passed over here, before any other work.
    void characters(std::string_view text) final
    {
        if (m_data && m_skipDepth == 0 && !m_failure)
            collect(text);
    }

    // The failure that stopped the parse, if any.
    const std::optional<Error>& failure() const { return m_failure; }
    // The end tag of the format's root element ("auditfile", "comptabilite") was met.
    bool endTagSeen() const { return m_endTag; }

protected:
    virtual void onStart(Tok token, const SaxAttributes& attributes) = 0;
    virtual void onEnd(Tok token) = 0;

    // The default start step: collect this element's text as a field.
    void record(Tok token)
    {
        m_tag = token;
        m_text.clear();
        m_restoredHigh.clear();
    }
    // The element recorded last (its text is the field's value).
    Tok tag() const { return m_tag; }
    void clearTag() { m_tag = Tok::Unknown; }
    // The collected text, as UTF-8.
    const std::string& text() const { return m_text; }
    // During onEnd: the name of the element that ends, as the file writes it.
    std::string_view endName() const { return m_endName; }
    // During onStart: the name of the element that starts, as the file writes it.
    std::string_view startName() const { return m_startName; }
    // The file is not of the parser's format: the parse stops with `message`
    // at the current element's place.
    void refuse(std::string message);
    // The collected text without leading and trailing white space.
    std::string_view trimmedText() const;
    // During onEnd(token) of an amount field that ends the element recorded
    // last (`field`, as tag() gave it): the text read as a decimal number, or
    // nullopt when it is none. Null in any other step.
    const std::optional<DecimalNumber>* checkedNumber(Tok token, Tok field) const
    {
        return field != Tok::Unknown && token == field && field == m_numberField ? &m_checkedNumber : nullptr;
    }
    // Puts the text of `field` into its column of `record` when `fields` lists
    // it; the row used, or null.
    template <std::size_t N> const ElementField* setField(Record& record, const ElementFields<N>& fields, Tok field)
    {
        const ElementField* row = fields.find(field);
        if (row)
            setField(record, *row);
        return row;
    }
    void setField(Record& record, const ElementField& row)
    {
        switch (row.text) {
        case FieldText::AsRead:
            record.set(row.column, m_text);
            return;
        case FieldText::Trimmed:
            record.set(row.column, trimmedText());
            return;
        case FieldText::TrimmedIfAny:
            if (const std::string_view text = trimmedText(); !text.empty())
                record.set(row.column, text);
            return;
        }
    }
    // Everything inside the element just started is passed over, up to and
    // including its end tag.
    void skipElement() { m_skipDepth = 1; }

    void insert(Record& record) { m_rows.insert(record); }
    // The rows read inside a line (its VAT rows) wait for the line: held here
    // until insertLine() stores the line and then them, tied to the line's row
    // id, or insertHeldUntied() stores them without a line.
    void holdForLine(const Record& row);
    void insertLine(Record& line);
    void insertHeldUntied();
    // Start of "customersSuppliers": status "REL"; false when a later part of
    // the run passes the relations over (unless they are checked).
    bool startRelations()
    {
        m_run.setStatus("REL");
        m_run.setCount(0);
        if (m_run.laterPart && !m_run.options().checkRelations) {
            skipElement();
            return false;
        }
        return true;
    }
    // Start of "generalLedger": status "GRB".
    void startGeneralLedger()
    {
        m_run.setStatus("GRB");
        m_run.setCount(0);
    }

    ImportRun& m_run;
    bool m_first = true;
    bool m_endTag = false;

private:
    void fail(std::string_view where, const char* what);
    // Keeps `error`, placed at the current event, as the failure and stops the events.
    void stopAt(Error error);
    void trimBlankedBytes();
    // Adds text to the element's, putting back the bytes the cleaning blanked.
    void collect(std::string_view text);
    // Lists the text of a field that should be an amount or a date but is not;
    // `rawSize` is its length as read, to place its column when the file's
    // bytes are not known.
    void checkValue(Tok field, std::size_t rawSize);

    RowSink& m_rows;
    std::vector<Record> m_held; // slots reused from line to line
    std::size_t m_heldCount = 0;
    bool m_stripPrefix;
    bool m_deleteSpecial;
    EventOrigin* m_origin = nullptr;
    BlankedByteQueue m_queue;
    TextDecoding m_decoding;

    bool m_data = false; // collecting text: from a start tag to the next end tag
    std::vector<std::uint32_t> m_restoredHigh; // positions in m_text of restored bytes of 128 and above
    Tok m_tag = Tok::Unknown;
    std::string m_text;
    std::int64_t m_textStart = -1; // byte index of the first text in m_text
    std::string m_converted;
    std::vector<Tok> m_open; // tokens of the open elements
    ElementTokenGuesser m_tokens;
    std::string_view m_endName;
    std::string_view m_startName;
    int m_skipDepth = 0;
    std::optional<Error> m_failure;
    // The reading of the amount field checked last at its end; Unknown once
    // another field has been checked since.
    std::optional<DecimalNumber> m_checkedNumber;
    Tok m_numberField = Tok::Unknown;
};

// Texts and rules the financial parsers share.
namespace xaf {

// The sign rule of a transaction line: a leading "-" of the amount is removed
// and the side turned ("D" or "d" becomes "C", anything else "D"), so that the
// line keeps its value under the amount rule. With
// `recordSign` the line also gets amntOriginalSign "N" or "P".
void applySignRule(Record& line, bool recordSign);

// Removes the first "-" of the text, if any.
void removeFirstMinus(std::string& text);

// Rows the XAF 3 and XAF 4 parsers build alike; each is left to be stamped.
// The opening balance's journal "*BB*".
void startOpeningJournal(Record& journal);
// The opening balance's own transaction "*" in period 0 (or "00" with
// `periodPrefix`).
void startOpeningTransaction(
    Record& transaction, std::string_view description, bool periodPrefix, std::string_view date);
// An opening-balance line: `date` as both dates, `description` as both descriptions.
void startOpeningLine(Record& line, std::string_view date, std::string_view description);
// Fills the dates an opening-balance line left empty: the transaction date with
// `startDate`, the effective date with the transaction date (via `scratch`).
void completeOpeningLine(Record& line, std::string_view startDate, std::string& scratch);
// The VAT detail of the current line of `transaction` in `journal`.
void startVatDetail(Record& vat, const Record& transaction, std::string_view journal, std::string_view lineNr);
// A field of a line's "currency" or "vat" element; VAT fields go to both rows.
void setCurrencyOrVatField(Record& line, Record& vat, Tok field, std::string_view text);

inline constexpr std::string_view kOpeningJournal = "*BB*";
inline constexpr std::string_view kOpeningJournalDesc = "*Beginbalans*";
inline constexpr std::string_view kOpeningDesc = "Beginbalans";
inline constexpr std::string_view kEmptyJournal = "*EMPTY*";
inline constexpr std::string_view kMissingJournalName = "**** MISSING LEDGER NAME ****";
inline constexpr std::string_view kOwnAddress = "****";

} // namespace xaf

} // namespace tallyrin::import
