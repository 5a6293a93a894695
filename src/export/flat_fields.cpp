#include "export/flat_writer.h"

#include "core/flat_text.h"

#include <algorithm>

namespace tallyrin::exports {

bool appendField(std::string& record, std::string_view value, std::size_t width, FieldNotes* notes)
{
    // Whether what is left over holds more than blanks.
    auto cut = [](std::string_view rest) { return rest.find_first_not_of(' ') != std::string_view::npos; };
    // Plain ASCII without line ends: a character is a byte.
    const bool plain = std::none_of(value.begin(), value.end(),
        [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n'; });
    if (plain) {
        const std::size_t taken = std::min(value.size(), width);
        record.append(value.data(), taken);
        record.append(width - taken, ' ');
        return cut(value.substr(taken));
    }
    // One byte a character: a value that is no UTF-8 holds Windows-1252 already.
    if (notes)
        notes->highBytes = true;
    std::string converted;
    if (flat::isValidUtf8(value)) {
        flat::appendUtf8AsWindows1252(value, converted, notes ? &notes->outside : nullptr);
        value = converted;
    }
    std::string oneLine;
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        oneLine.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\r' || value[i] == '\n') {
                if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                    ++i;
                oneLine.push_back(' ');
            } else {
                oneLine.push_back(value[i]);
            }
        }
        value = oneLine;
    }
    const std::size_t taken = std::min(value.size(), width);
    record.append(value.data(), taken);
    record.append(width - taken, ' ');
    return cut(value.substr(taken));
}

} // namespace tallyrin::exports
