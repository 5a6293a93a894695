/*
 * Checks ZipWriter's archives with outside readers (unzip, zipinfo, libzip and the raw bytes), so
 * a mistake shared by writing and reading code would still show. The tests follow one path: create
 * a writer for a path, add entries from text, files or ready-made deflate data, then close, which
 * is when the archive appears under its final name. File sources have to stay in place until
 * close, and several tests remove one in between to make close fail. Each test works in its own
 * TempDir, and some count what is left there to prove that neither success nor failure leaves
 * temporary files behind.
 */
#include "platform/zip_writer.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

using namespace tallyrin::zip;
using tallyrin::ErrorKind;
using tallyrin::testing::readFile;
using tallyrin::testing::runCommand;
using tallyrin::testing::shellQuote;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;

namespace fs = std::filesystem;

namespace {

// 46 characters long; the first test finds it at a fixed place in the archive's raw bytes.
const std::string kMimetype = "application/vnd.oasis.opendocument.spreadsheet";

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value, which a
// function returning a ZipWriter cannot do. The writer is moved out of the result, so the caller
// owns it and its scope decides when it is destroyed.
ZipWriter createOrFail(const fs::path& path)
{
    auto writer = ZipWriter::create(path);
    EXPECT_TRUE(writer.ok()) << (writer.ok() ? "" : writer.error().message);
    return std::move(writer.value());
}

// With -p unzip writes just the entry's data, without names or headings, so the output can be
// compared byte for byte with what was added.
std::string unzipEntry(const fs::path& archive, const std::string& entry)
{
    auto result = runCommand("unzip -p " + shellQuote(archive.string()) + " " + shellQuote(entry));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

// unzip -t unpacks every entry and compares its CRC without writing files. Both the exit code and
// the closing message have to agree.
void expectUnzipTestPasses(const fs::path& archive)
{
    auto result = runCommand("unzip -t " + shellQuote(archive.string()));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("No errors detected"), std::string::npos) << result.output;
}

std::uint16_t le16(const std::string& bytes, std::size_t at)
{
    // Zip headers keep the low byte first: bytes 08 00 give 8. The casts to unsigned char matter
    // where char is signed, as a byte of 0x80 or more would otherwise turn negative and spill ones
    // into the high bits.
    return static_cast<std::uint16_t>(
        static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Text that deflates but not to nothing: lines with varying numbers.
std::string bigText(std::size_t bytes)
{
    std::string text;
    // A line is at most 30 bytes and the loop stops at the first one that reaches the size asked
    // for, so the result runs at most 29 bytes over; the 64 spare bytes cover that without
    // reallocating.
    text.reserve(bytes + 64);
    // A fixed seed gives the same text on every run, so archive sizes can be compared between
    // calls.
    std::uint32_t state = 12345;
    while (text.size() < bytes) {
        // Unsigned arithmetic wraps at 2^32, which is well defined and part of the generator. The
        // first step gives 3554416254, hence the line "regel;16254;Omschrijving 3389".
        state = state * 1103515245u + 12345u;
        text += "regel;" + std::to_string(state % 100000) + ";Omschrijving " + std::to_string(state >> 20) + "\n";
    }
    return text;
}

// Entry name -> compression method as zipinfo shows it ("stor", "defN", ...).
std::map<std::string, std::string> methodsByEntry(const fs::path& archive)
{
    std::map<std::string, std::string> methods;
    std::istringstream lines(runCommand("zipinfo " + shellQuote(archive.string())).output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string part; fields >> part;)
            parts.push_back(part);
        // An entry's line has nine fields: permissions, version, system, size, flags, method,
        // date, time and name. The count alone is not enough, as the heading "Zip file size: N
        // bytes, number of entries: N" has nine words too; the first character rules it out. A
        // name with a space makes more than nine fields, so such an entry is left out of the map.
        if (parts.size() == 9 && (parts[0][0] == '-' || parts[0][0] == 'd'))
            methods[parts[8]] = parts[5];
    }
    return methods;
}

// Counts files and folders alike, without descending into subfolders.
std::size_t filesIn(const fs::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

// `text` as a raw deflate stream at `level`.
std::string rawDeflate(const std::string& text, int level)
{
    z_stream stream {};
    // Negative window bits make zlib leave out its own header and checksum, which is the bare form
    // a zip entry holds.
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound needs the initialised stream. Its upper bound leaves room for the whole result,
    // so one deflate call with Z_FINISH has to reach Z_STREAM_END.
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case; cutting it to total_out keeps padding zeros out of
    // the stream.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

TEST(ZipWriter, OpenDocumentPackageHasStoredMimetypeFirstAndPassesUnzip)
{
    TempDir dir;
    // The source lies in the archive's own folder, so it is one of the two files counted at the
    // end.
    const fs::path source = dir.path() / "manifest.xml";
    const std::string manifest = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest/>\n";
    writeFile(source.string(), manifest);
    const std::string content = "<office:document-content>Grootboek \xE2\x82\xAC</office:document-content>";
    const fs::path archive = dir.path() / "uitvoer.ods";

    ZipWriter writer = createOrFail(archive);
    ASSERT_TRUE(writer.addText("content.xml", content).ok());
    ASSERT_TRUE(writer.addFolder("META-INF").ok());
    ASSERT_TRUE(writer.addFile("META-INF/manifest.xml", source).ok());
    ASSERT_TRUE(writer.addText("styles.xml", "<styles/>", Method::Stored).ok());
    ASSERT_TRUE(writer.addFirst("mimetype", kMimetype).ok()); // added last, written first
    EXPECT_FALSE(fs::exists(archive)); // nothing under the final name before close
    auto closed = writer.close();
    ASSERT_TRUE(closed.ok()) << closed.error().message;
    EXPECT_FALSE(writer.isOpen());

    expectUnzipTestPasses(archive);
    EXPECT_EQ(unzipEntry(archive, "mimetype"), kMimetype);
    EXPECT_EQ(unzipEntry(archive, "content.xml"), content);
    EXPECT_EQ(unzipEntry(archive, "META-INF/manifest.xml"), manifest);
    EXPECT_EQ(unzipEntry(archive, "styles.xml"), "<styles/>");

    // The local header of the first entry, as OpenDocument readers check it.
    const std::string bytes = readFile(archive.string());
    // 38 is the 30 fixed bytes of a local header plus the 8 of the name "mimetype". With no extra
    // field the data starts right there, so the 46 bytes of the type end at offset 84.
    ASSERT_GT(bytes.size(), 38 + kMimetype.size());
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04"));
    EXPECT_EQ(le16(bytes, 8), 0); // stored
    EXPECT_EQ(le16(bytes, 26), 8); // name length
    EXPECT_EQ(le16(bytes, 28), 0); // no extra field
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");
    EXPECT_EQ(bytes.substr(38, kMimetype.size()), kMimetype);

    // zipinfo: order and methods of the entries.
    auto listing = runCommand("zipinfo -1 " + shellQuote(archive.string()));
    // Besides mimetype, entries keep the order in which they were added. The folder was added as
    // "META-INF" and is listed with the slash that marks a folder.
    EXPECT_EQ(listing.output, "mimetype\ncontent.xml\nMETA-INF/\nMETA-INF/manifest.xml\nstyles.xml\n");
    const auto methods = methodsByEntry(archive);
    EXPECT_EQ(methods.at("mimetype"), "stor");
    EXPECT_EQ(methods.at("styles.xml"), "stor");
    // Just three letters are compared, because zipinfo's fourth depends on the deflate level.
    EXPECT_EQ(methods.at("content.xml").substr(0, 3), "def");
    EXPECT_EQ(methods.at("META-INF/manifest.xml").substr(0, 3), "def");
    // Only this archive is left in the folder besides the source: no temporary files.
    EXPECT_EQ(filesIn(dir.path()), 2u);
}

TEST(ZipWriter, BigEntriesFromTextAndFileRoundTrip)
{
    TempDir dir;
    const std::string text = bigText(6 * 1024 * 1024);
    const fs::path source = dir.path() / "groot.csv";
    writeFile(source.string(), text);
    const fs::path archive = dir.path() / "groot.zip";

    ZipWriter writer = createOrFail(archive);
    ASSERT_TRUE(writer.addText("tekst.csv", text).ok());
    ASSERT_TRUE(writer.addFile("map/bestand.csv", source).ok());
    ASSERT_TRUE(writer.addFile("map/opgeslagen.csv", source, Method::Stored).ok());
    ASSERT_TRUE(writer.close().ok());

    expectUnzipTestPasses(archive);
    EXPECT_EQ(unzipEntry(archive, "tekst.csv"), text);
    EXPECT_EQ(unzipEntry(archive, "map/bestand.csv"), text);
    EXPECT_EQ(unzipEntry(archive, "map/opgeslagen.csv"), text);
    // Two deflated copies and one stored: well under four times the text.
    EXPECT_LT(fs::file_size(archive), text.size() + text.size() / 2);
}

TEST(ZipWriter, ADeflatedFileIsCopiedAsItIsWithItsCrcAndSize)
{
    TempDir dir;
    const std::string text = bigText(3 * 1024 * 1024);
    // Level 1, not the archive's: a deflate of its own would differ in size.
    const std::string deflated = rawDeflate(text, 1);
    const fs::path source = dir.path() / "groot.deflate";
    writeFile(source.string(), deflated);
    // A zip entry records the CRC of the unpacked data, so it is taken over the text and not over
    // the deflated bytes.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    const fs::path archive = dir.path() / "groot.zip";

    ZipWriter writer = createOrFail(archive);
    ASSERT_TRUE(writer.addFirst("mimetype", kMimetype).ok());
    // The writer is handed compressed bytes here, so the caller supplies the CRC and the unpacked
    // size along with them.
    ASSERT_TRUE(writer.addDeflatedFile("map/groot.csv", source, DeflatedData { crc, text.size() }).ok());
    ASSERT_TRUE(writer.addText("klein.txt", "klein").ok());
    auto closed = writer.close();
    ASSERT_TRUE(closed.ok()) << closed.error().message;

    expectUnzipTestPasses(archive);
    EXPECT_EQ(unzipEntry(archive, "map/groot.csv"), text);
    EXPECT_EQ(unzipEntry(archive, "klein.txt"), "klein");
    int code = 0;
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory, and opening
    // fails if they disagree.
    zip_t* read = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    ASSERT_NE(read, nullptr) << code;
    zip_stat_t st;
    ASSERT_EQ(zip_stat(read, "map/groot.csv", 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    // Equality with the level 1 stream shows that the bytes were copied and not deflated anew.
    EXPECT_EQ(st.comp_size, deflated.size());
    EXPECT_EQ(st.size, text.size());
    EXPECT_EQ(st.crc, crc);
    zip_discard(read);

    // The file is gone when the archive is written: the old archive stays.
    {
        ZipWriter again = createOrFail(archive);
        // Adding succeeds while the file exists; the missing file shows up in close, with the
        // system's error code.
        ASSERT_TRUE(again.addDeflatedFile("groot.csv", source, DeflatedData { crc, text.size() }).ok());
        fs::remove(source);
        auto failed = again.close();
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().kind, ErrorKind::Io);
        EXPECT_EQ(failed.error().code.value_or(0), ENOENT);
    }
    EXPECT_EQ(unzipEntry(archive, "klein.txt"), "klein");
    // The source was removed above, so the one file left is the first archive.
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(ZipWriter, DeflateLevelIsTheArchivesAndKeptWithinZlibsRange)
{
    // zipinfo names the level's class from the entry's flags; out-of-range
    // levels are taken as the nearest one.
    struct Case {
        int level;
        const char* shown;
    };
    const std::vector<Case> cases { { 1, "fast" }, { 3, "normal" }, { 6, "normal" }, { 9, "maximum" }, { 0, "fast" },
        { -4, "fast" }, { 12, "maximum" } };
    TempDir dir;
    const std::string text = bigText(2'000'000);
    std::map<int, std::uintmax_t> sizes;
    for (const Case& c : cases) {
        // Adding 10 keeps the number positive and each name distinct: -4 gives level6.zip and 12
        // gives level22.zip.
        const fs::path path = dir.path() / ("level" + std::to_string(c.level + 10) + ".zip");
        ZipWriter writer = createOrFail(path);
        writer.setDeflateLevel(c.level);
        ASSERT_TRUE(writer.addText("a.txt", text).ok());
        ASSERT_TRUE(writer.close().ok());
        expectUnzipTestPasses(path);
        EXPECT_EQ(unzipEntry(path, "a.txt"), text) << c.level;
        const std::string listing = runCommand("zipinfo -v " + shellQuote(path.string())).output;
        EXPECT_NE(listing.find(std::string("compression sub-type (deflation):               ") + c.shown + "\n"),
            std::string::npos)
            << c.level << listing;
        sizes[c.level] = fs::file_size(path);
    }
    // Level 0 would mean no compression to zlib, but here it counts as 1. The entry name and text
    // are the same in each archive, so equal levels give equal sizes.
    EXPECT_EQ(sizes[0], sizes[1]);
    EXPECT_EQ(sizes[12], sizes[9]);
    EXPECT_GT(sizes[1], sizes[6]);
    // Not strict, unlike the line before: level 9 may find nothing more to gain than level 6.
    EXPECT_GE(sizes[6], sizes[9]);
}

TEST(ZipWriter, ReplacesAnExistingFileAndWritesAnEmptyArchive)
{
    TempDir dir;
    const fs::path archive = dir.path() / "oud.zip";
    writeFile(archive.string(), "oude inhoud");
    {
        ZipWriter writer = createOrFail(archive);
        ASSERT_TRUE(writer.addText("nieuw.txt", "nieuw").ok());
        ASSERT_TRUE(writer.close().ok());
    }
    EXPECT_EQ(unzipEntry(archive, "nieuw.txt"), "nieuw");

    const fs::path empty = dir.path() / "leeg.zip";
    ZipWriter writer = createOrFail(empty);
    ASSERT_TRUE(writer.close().ok());
    // An archive without entries is just the 22-byte end record: its 4-byte signature, then
    // counts, sizes, offset and comment length, all zero.
    EXPECT_EQ(readFile(empty.string()), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    auto listing = runCommand("zipinfo -t " + shellQuote(empty.string()));
    EXPECT_NE(listing.output.find("Empty zipfile"), std::string::npos) << listing.output;
}

TEST(ZipWriter, EntryNamesAreChecked)
{
    struct Case {
        const char* name;
        bool valid;
    };
    // Dots are judged per path component: "a..b" is an ordinary name, while ".." is refused at the
    // start, in the middle and at the end.
    const Case cases[] = {
        { "mimetype", true },
        { "META-INF/manifest.xml", true },
        { "a..b/c.txt", true },
        { "Grootboek \xE2\x82\xAC.csv", true },
        { "", false },
        { "/etc/passwd", false },
        { "../buiten.txt", false },
        { "a/../../b", false },
        { "a/..", false },
        { "./a", false },
        { "a//b", false },
        { "a\\b", false },
        { "C:/x", false },
        { "tab\tnaam", false },
        { "regel\nnaam", false },
    };
    for (const Case& c : cases) {
        auto status = checkEntryName(c.name);
        EXPECT_EQ(status.ok(), c.valid) << "\"" << c.name << "\"";
        if (!status.ok()) {
            EXPECT_EQ(status.error().kind, ErrorKind::Invalid) << c.name;
        }
    }

    TempDir dir;
    ZipWriter writer = createOrFail(dir.path() / "namen.zip");
    // The add calls apply the same name rules, and a refusal leaves the writer usable: the later
    // valid add and the close still succeed.
    EXPECT_FALSE(writer.addText("../buiten.txt", "x").ok());
    EXPECT_FALSE(writer.addFolder("/abs").ok());
    EXPECT_FALSE(writer.addFirst("a/../mimetype", "x").ok());
    EXPECT_FALSE(writer.addText("map/", "x").ok()); // a folder name for a file
    ASSERT_TRUE(writer.addText("dubbel.txt", "1").ok());
    auto duplicate = writer.addText("dubbel.txt", "2");
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error().kind, ErrorKind::Invalid);
    // A file that is already missing is refused when added, unlike one removed afterwards, which
    // makes close fail.
    EXPECT_FALSE(writer.addFile("bestaat-niet.txt", dir.path() / "bestaat-niet.txt").ok());
    ASSERT_TRUE(writer.close().ok());
    // One line proves that none of the refused entries, nor the second "dubbel.txt", reached the
    // archive.
    EXPECT_EQ(runCommand("zipinfo -1 " + shellQuote((dir.path() / "namen.zip").string())).output, "dubbel.txt\n");
}

TEST(ZipWriter, FailuresAreReportedAndLeaveNoFile)
{
    TempDir dir;

    // A folder that does not exist, and a "folder" that is a file.
    auto missing = ZipWriter::create(dir.path() / "geen-map" / "a.zip");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::Io);
    EXPECT_NE(missing.error().message.find("No such file or directory"), std::string::npos) << missing.error().message;
    writeFile(dir.file("gewoon-bestand"), "x");
    EXPECT_FALSE(ZipWriter::create(dir.path() / "gewoon-bestand" / "a.zip").ok());

    // A source file that is gone by the time the archive is written: close
    // fails, the existing archive stays as it was, and nothing is left behind.
    const fs::path archive = dir.path() / "bestaand.zip";
    writeFile(archive.string(), "vorige versie");
    const fs::path source = dir.path() / "bron.txt";
    writeFile(source.string(), "bron");
    {
        ZipWriter writer = createOrFail(archive);
        ASSERT_TRUE(writer.addText("een.txt", "een").ok());
        ASSERT_TRUE(writer.addFile("bron.txt", source).ok());
        fs::remove(source);
        auto closed = writer.close();
        ASSERT_FALSE(closed.ok());
        EXPECT_EQ(closed.error().kind, ErrorKind::Io);
        EXPECT_FALSE(closed.error().message.empty());
        // The error names the archive being written, not the source that went missing.
        EXPECT_EQ(closed.error().file, archive.string());
        EXPECT_FALSE(writer.close().ok()); // closed once only
    }
    EXPECT_EQ(readFile(archive.string()), "vorige versie");

    // The final name is taken by a folder: the rename fails.
    const fs::path folderName = dir.path() / "is-een-map.zip";
    fs::create_directory(folderName);
    {
        // Creating the writer succeeds although a folder holds the name; the clash surfaces in
        // close.
        ZipWriter writer = createOrFail(folderName);
        ASSERT_TRUE(writer.addText("x.txt", "x").ok());
        EXPECT_FALSE(writer.close().ok());
    }

    // A cancel asked while the archive is written: the old archive stays.
    {
        ZipWriter writer = createOrFail(archive);
        ASSERT_TRUE(writer.addText("een.txt", std::string(1 << 20, 'a')).ok());
        // The callback asks for a cancel from its first call on, so close has to stop and report
        // Cancelled rather than an I/O error.
        writer.setCancel([] { return true; });
        auto closed = writer.close();
        ASSERT_FALSE(closed.ok());
        EXPECT_EQ(closed.error().kind, ErrorKind::Cancelled);
    }
    EXPECT_EQ(readFile(archive.string()), "vorige versie");

    // An archive that is never closed leaves nothing.
    {
        // Leaving the scope destroys the writer without a close, and whatever it had prepared must
        // go with it.
        ZipWriter writer = createOrFail(dir.path() / "nooit.zip");
        ASSERT_TRUE(writer.addText("x.txt", "x").ok());
    }
    EXPECT_FALSE(fs::exists(dir.path() / "nooit.zip"));

    // What is left: the file, the old archive and the folder; no temporary files.
    EXPECT_EQ(filesIn(dir.path()), 3u);
    // The failed rename must not have moved the archive into the folder either.
    EXPECT_TRUE(fs::is_empty(folderName));
}
