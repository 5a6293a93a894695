#pragma once

// Values an import stored although they did not fit their column (an amount
// that is no number, a date that is no date). Each is an Error of kind Format
// with the file, line, column, field and the raw text as its excerpt. The list
// is bounded: per file the first kKeptPerFile are kept and the rest counted,
// so a broken file cannot flood memory.

#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tallyrin {

class ValueWarnings {
public:
    static constexpr std::size_t kKeptPerFile = 100;

    struct File {
        std::string file;
        std::vector<Error> kept;
        std::int64_t more = 0; // warnings of this file beyond the kept ones
    };

    // `warning.file` names the file it belongs to.
    void add(Error warning)
    {
        if (m_files.empty() || m_files.back().file != warning.file) {
            File* found = nullptr;
            for (File& f : m_files) {
                if (f.file == warning.file)
                    found = &f;
            }
            if (!found) {
                m_files.push_back({ warning.file, {}, 0 });
                found = &m_files.back();
            }
            addTo(*found, std::move(warning));
            return;
        }
        addTo(m_files.back(), std::move(warning));
    }

    // Adds every warning of `other`, keeping the bound per file.
    void append(const ValueWarnings& other)
    {
        for (const File& f : other.m_files) {
            for (const Error& e : f.kept)
                add(e);
            if (f.more > 0) {
                for (File& mine : m_files) {
                    if (mine.file == f.file)
                        mine.more += f.more;
                }
            }
        }
    }

    const std::vector<File>& files() const { return m_files; }
    bool empty() const { return m_files.empty(); }
    // Every warning, kept or counted.
    std::int64_t count() const
    {
        std::int64_t n = 0;
        for (const File& f : m_files)
            n += static_cast<std::int64_t>(f.kept.size()) + f.more;
        return n;
    }
    void clear() { m_files.clear(); }

private:
    static void addTo(File& f, Error warning)
    {
        if (f.kept.size() < kKeptPerFile)
            f.kept.push_back(std::move(warning));
        else
            ++f.more;
    }

    std::vector<File> m_files;
};

} // namespace tallyrin
