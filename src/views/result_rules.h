#pragma once

// The rules of the result window that need no window: how a column and a cell
// are shown, which columns a double-click acts on, the filter note of the
// title, the remembered size, the sum of selected rows and the code-decoding
// tooltips. List rows and columns count from 0, Dataset rows and columns from 1.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyrin {

class Dataset;
struct EntityYearFilter;

namespace views {

inline constexpr std::int64_t kBatchRows = 30000; // rows the list adds at a time
inline constexpr std::int64_t kMaxShownColumns = 255; // wider tables are only exported

// Alignment and width (points) of a list column by its Dataset type code.
struct ColumnLook {
    bool rightAligned = false;
    int width = 250;
    bool checkBox = false;
};
ColumnLook columnLook(std::int64_t type);

// A stored number: optional sign, digits and a point as decimal separator,
// read up to the first character that cannot continue it; 0 when the text
// does not begin with a number.
double readStoredNumber(std::string_view text);

// What a list cell shows for a stored text of a column type.
enum class CellKind {
    Text, // `text` as it is
    Amount, // `number` with two decimals
    Whole, // `number` rounded to a whole number
    Check, // a check box, ticked when `checked`
    Empty, // nothing
};
struct CellShown {
    CellKind kind = CellKind::Text;
    std::string_view text; // for Text: a view into the stored text
    double number = 0;
    bool checked = false;
};
CellShown cellShown(std::int64_t type, std::string_view stored);

// The note behind the title: " <Filter actief: " + entity + " | " + year + ">",
// each clause without its " IN "; empty when nothing is filtered.
std::string filterNote(const EntityYearFilter& filter);

// A remembered width or height: the number the text starts with, cut toward
// zero; 0 for a text that does not start with a number.
int rememberedSide(std::string_view setting);

// What decides the drill-down columns, the context menu and the tooltips.
struct ViewContext {
    std::string family; // "FIN", "SAL", "POS" or "RIT"
    std::string title; // the view's name (sTitle)
    std::vector<std::string> headings; // list column headings, from column 0
};

// Whether a double-click can act on cells of this list column (shaded).
bool isDrillDownColumn(const ViewContext& view, std::int64_t column);
std::vector<bool> drillDownColumns(const ViewContext& view);

// Sum of the stored values of a list column over rows given as inclusive
// ranges of list rows (list row k is table row k + 1).
double sumStoredRows(
    const Dataset& table, std::int64_t column, const std::vector<std::pair<std::int64_t, std::int64_t>>& rowRanges);
// Whether a list column of this type is summed (amounts and whole numbers).
bool isSummedType(std::int64_t type);

// The meanings the tooltips look up.
class CodeDecoder {
public:
    virtual ~CodeDecoder() = default;
    virtual std::string countryName(std::string_view code) = 0;
    virtual std::string currencyName(std::string_view code) = 0;
    virtual std::string rgsDescription(std::string_view code) = 0;
    virtual std::string weekday(std::string_view date) = 0;
    virtual std::string xasInfo(std::string_view kind, std::string_view value) = 0;
};

// The tooltip of a cell: `cell` is its text, `elementCell` the text of list
// column 6 of the same row (the element code of the payroll details). Empty
// when the cell gets none.
std::string decodeTooltip(const ViewContext& view, CodeDecoder& decoder, std::int64_t column, std::string_view cell,
    std::string_view elementCell);

} // namespace views
} // namespace tallyrin
