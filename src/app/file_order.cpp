/*
 * Compares, sorts and edits a caller's list of files in place. Both sorts run the same exchange
 * sort over compareFileNames and differ only in which sign of its result counts as out of order.
 * The move and remove functions check the row while it is still signed, so -1 or a row past the
 * end leaves the list as it was.
 */
#include "app/file_order.h"

#include <cctype>
#include <string>
#include <utility>

namespace tallyrin::app {

int compareFileNames(const std::filesystem::path& a, const std::filesystem::path& b)
{
    const std::string left = a.filename().string();
    const std::string right = b.filename().string();
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        // tolower is only defined for unsigned char values and EOF; a plain char above 127 can be
        // negative.
        const int l = std::tolower(static_cast<unsigned char>(left[i]));
        const int r = std::tolower(static_cast<unsigned char>(right[i]));
        if (l != r)
            return l < r ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

namespace {

template <typename OutOfOrder> void exchangeSort(std::vector<std::filesystem::path>& files, OutOfOrder outOfOrder)
{
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            // Entries with equal names can still change places through a swap with a third one:
            // x/b, y/b, x/a sorts ascending to x/a, y/b, x/b.
            if (outOfOrder(compareFileNames(files[i], files[j])))
                std::swap(files[i], files[j]);
        }
    }
}

} // namespace

void sortFilesAscending(std::vector<std::filesystem::path>& files)
{
    exchangeSort(files, [](int order) { return order > 0; });
}

void sortFilesDescending(std::vector<std::filesystem::path>& files)
{
    exchangeSort(files, [](int order) { return order < 0; });
}

int moveFileUp(std::vector<std::filesystem::path>& files, int row)
{
    if (row <= 0 || row >= static_cast<int>(files.size()))
        return row;
    std::swap(files[static_cast<std::size_t>(row)], files[static_cast<std::size_t>(row - 1)]);
    return row - 1;
}

int moveFileDown(std::vector<std::filesystem::path>& files, int row)
{
    if (row < 0 || row + 1 >= static_cast<int>(files.size()))
        return row;
    std::swap(files[static_cast<std::size_t>(row)], files[static_cast<std::size_t>(row + 1)]);
    return row + 1;
}

bool removeFile(std::vector<std::filesystem::path>& files, int row)
{
    if (row < 0 || row >= static_cast<int>(files.size()))
        return false;
    files.erase(files.begin() + row);
    return true;
}

} // namespace tallyrin::app
