#pragma once

// Small RGS reference databases in tree order: levels 1 to 5, a folder
// without children, two codes that differ only in case, a level-4 code out
// of its parent's run, and a second version lacking one code.

#include "database/maintenance_fixture.h"
#include "support/writable_database.h"

#include <filesystem>
#include <string>

namespace tallyrin::testing {

inline const char* kRgs37Rows
    = "('B', 1, 'Balans'), ('BIva', 2, 'Immateriële vaste activa'), ('BIvaKou', 3, 'Kosten van ontwikkeling'), "
      "('BIvaKouVvp', 4, 'Verkrijgingsprijs'), ('BIvaKouVvpBeg', 5, 'Beginbalans'), ('BIvaKouAfs', 4, "
      "'Afschrijvingen'), "
      "('BIvaGoo', 3, 'Goodwill'), ('BLim', 2, 'Liquide middelen'), ('BLimKas', 3, 'Kasmiddelen'), "
      "('BLimKasKas', 4, 'Kas'), ('BLimkas', 3, 'Kleine kasmiddelen'), ('BLimkasKle', 4, 'Kleine kas'), "
      "('BIvaKouOud', 4, 'Buiten de volgorde'), ('W', 1, 'Winst- en verliesrekening'), ('WOmz', 2, 'Netto-omzet'), "
      "('WOmzNop', 3, 'Netto-omzet opbrengsten'), ('WOmzNopOlh', 4, 'Omzet handelsgoederen'), "
      "('WOmzNopOlhHoo', 5, 'Hoog tarief'), ('WPer', 2, 'Personeelskosten')";

inline const char* kRgs36Rows
    = "('B', 1, 'Balans 3.6'), ('BLim', 2, 'Liquide middelen 3.6'), ('W', 1, 'Winst en verlies 3.6'), "
      "('WOmz', 2, 'Netto-omzet 3.6'), ('WOmzNop', 3, 'Opbrengsten 3.6')";

inline void makeRgsFile(const std::filesystem::path& file, const char* values)
{
    std::filesystem::remove(file);
    sqlite::Database db = [&] {
        auto opened = tallyrin::testing::openWritable(file.string());
        EXPECT_TRUE(opened.ok());
        return std::move(opened.value());
    }();
    for (const std::string& sql : {
             std::string("CREATE TABLE RGScodes (Referentiecode TEXT, Nivo INTEGER, Omschrijving TEXT, "
                         "\"Omschrijving(verkort)\" TEXT)"),
             std::string("INSERT INTO RGScodes (Referentiecode, Nivo, Omschrijving) VALUES ") + values,
         })
        EXPECT_TRUE(db.exec(sql).ok()) << sql;
}

// RGS37.sqlite and RGS36.sqlite in the folder.
inline void makeRgsFolder(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    makeRgsFile(folder / "RGS37.sqlite", kRgs37Rows);
    makeRgsFile(folder / "RGS36.sqlite", kRgs36Rows);
}

} // namespace tallyrin::testing
