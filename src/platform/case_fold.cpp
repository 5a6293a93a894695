#include "platform/case_fold.h"

#include <unicode/ucasemap.h>

#include <memory>

namespace tallyrin::casefold {

namespace {

struct CaseMapDeleter {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One case map per thread: ICU's case map is not to be shared while in use.
UCaseMap* caseMap()
{
    thread_local std::unique_ptr<UCaseMap, CaseMapDeleter> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCaseMap, CaseMapDeleter> made(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return map.get();
}

void foldAscii(std::string& out, std::string_view text)
{
    for (char c : text)
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

} // namespace

void foldInto(std::string& out, std::string_view text)
{
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80)
        ++ascii;
    out.reserve(out.size() + text.size());
    foldAscii(out, text.substr(0, ascii));
    text.remove_prefix(ascii);
    UCaseMap* map = caseMap();
    if (text.empty())
        return;
    if (!map || text.size() > INT32_MAX / 4) {
        out.append(text); // without ICU's data nothing beyond ASCII folds
        return;
    }
    const std::size_t start = out.size();
    // Folding seldom lengthens a text much; when it does, ICU tells the length.
    std::size_t room = text.size() * 2 + 16;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + room);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucasemap_utf8FoldCase(map, out.data() + start, static_cast<int32_t>(room), text.data(),
            static_cast<int32_t>(text.size()), &status);
        if (U_SUCCESS(status)) {
            out.resize(start + static_cast<std::size_t>(length));
            return;
        }
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        room = static_cast<std::size_t>(length);
    }
    out.resize(start);
    out.append(text);
}

} // namespace tallyrin::casefold
