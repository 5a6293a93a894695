/*
 * Checks how the program picks its folders and keeps file names inside them. The choices are made
 * by functions that take the environment, and where needed the program folder, as arguments, so
 * each test builds a small tree in a temporary folder and passes made-up variables instead of the
 * real ones. The order of steps within a test matters: folders are created or removed between
 * calls to show that the next choice in line takes over. The last tests cover cleaning a name and
 * refusing paths that lead out of a folder, also through symbolic links.
 */
#include "platform/folders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>

using namespace tallyrin::folders;
using tallyrin::ErrorKind;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;

namespace fs = std::filesystem;

namespace {

// The returned function owns its copy of the map, so it can outlive the argument. A name that is
// not in the map gives nullopt, which differs from a variable that is set but empty.
Environment fakeEnvironment(std::map<std::string, std::string> variables)
{
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        auto it = variables.find(name);
        if (it == variables.end())
            return std::nullopt;
        return it->second;
    };
}

} // namespace

TEST(Folders, DataFolderFromLocationFile)
{
    TempDir dir;
    const fs::path program = dir.path() / "programma";
    fs::create_directory(program);
    const fs::path target = dir.path() / "gegevens map";
    // HOME is set but must not be used as long as the location file decides; further on the test
    // checks that this folder was never made.
    const auto environment = fakeEnvironment({ { "HOME", dir.path() / "thuis" } });

    struct Case {
        std::string content;
        fs::path expected;
    };
    // The line end may be CR LF, LF, a lone CR or missing, only the first line counts, and a
    // relative path starts at the program folder.
    const Case cases[] = {
        { target.string() + "\r\n", target },
        { target.string() + "\n", target },
        { target.string(), target },
        { target.string() + "\r", target },
        { target.string() + "\r\ntweede regel\r\n", target },
        { "relatief/data\n", program / "relatief/data" },
    };
    for (const Case& c : cases) {
        // Most cases name the same target, so it is removed first; otherwise only the first of
        // them would show that the folder gets made.
        fs::remove_all(c.expected);
        writeFile((program / "lokatie.ini").string(), c.content);
        auto folder = dataFolderFor(program, environment);
        ASSERT_TRUE(folder.ok()) << c.content << ": " << folder.error().message;
        EXPECT_EQ(folder.value(), c.expected) << c.content;
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.content;
        // Made for its user alone: the databases in it are nobody else's.
        EXPECT_EQ(fs::status(c.expected).permissions() & fs::perms::all, fs::perms::owner_all) << c.content;
    }

    // An existing folder is used as it is, but limited to its user once, with
    // a note in the log.
    writeFile((target / "main.sqlite").string(), "inhoud");
    // The target still exists from the loop above, now with a file in it that has to survive.
    writeFile((program / "lokatie.ini").string(), target.string() + "\n");
    fs::permissions(target,
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    ::testing::internal::CaptureStderr();
    auto again = dataFolderFor(program, environment);
    const std::string note = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(tallyrin::testing::readFile((target / "main.sqlite").string()), "inhoud");
    EXPECT_FALSE(fs::exists(dir.path() / "thuis"));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NE(note.find(target.string()), std::string::npos) << note;
    // The note gives the old mode: all for the owner (7), read and execute for the group (5) and
    // for others (5).
    EXPECT_NE(note.find("0755"), std::string::npos) << note;
    ::testing::internal::CaptureStderr();
    // The mode is right by now, so a second call has nothing to change and logs nothing.
    ASSERT_TRUE(dataFolderFor(program, environment).ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // A file that names nothing, and a folder that cannot be made.
    for (const std::string& content : { std::string(), std::string("\r\n"), "\n" + target.string() }) {
        // In the third case a valid path stands on the second line, but the empty first line is
        // the one that counts.
        writeFile((program / "lokatie.ini").string(), content);
        auto empty = dataFolderFor(program, environment);
        ASSERT_FALSE(empty.ok()) << content;
        EXPECT_EQ(empty.error().kind, ErrorKind::Invalid);
        EXPECT_EQ(empty.error().file, (program / "lokatie.ini").string());
    }
    // A plain file stands where the parent folder should be, so making the folder fails. The error
    // names that folder, not the location file.
    writeFile((dir.path() / "een-bestand").string(), "x");
    writeFile((program / "lokatie.ini").string(), (dir.path() / "een-bestand" / "data").string() + "\n");
    auto blocked = dataFolderFor(program, environment);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().kind, ErrorKind::Io);
    EXPECT_EQ(blocked.error().file, (dir.path() / "een-bestand" / "data").string());
}

TEST(Folders, DataFolderWithoutLocationFile)
{
    TempDir dir;
    const fs::path program = dir.path() / "programma";
    fs::create_directory(program);
    const fs::path home = dir.path() / "thuis";

    // A usable XDG_DATA_HOME wins over HOME, and the program adds a folder of its own below it.
    auto xdg = dataFolderFor(program, fakeEnvironment({ { "HOME", home }, { "XDG_DATA_HOME", dir.path() / "xdg" } }));
    ASSERT_TRUE(xdg.ok()) << xdg.error().message;
    EXPECT_EQ(xdg.value(), dir.path() / "xdg" / "Tallyrin");
    EXPECT_TRUE(fs::is_directory(xdg.value()));

    // An empty or relative XDG_DATA_HOME is ignored.
    for (const char* value : { "", "relatief" }) {
        auto fallback = dataFolderFor(program, fakeEnvironment({ { "HOME", home }, { "XDG_DATA_HOME", value } }));
        ASSERT_TRUE(fallback.ok()) << fallback.error().message;
        EXPECT_EQ(fallback.value(), home / ".local/share/Tallyrin");
        EXPECT_TRUE(fs::is_directory(fallback.value()));
    }

    // With neither variable there is no place to fall back on, so this is an error and not a
    // guess.
    auto nowhere = dataFolderFor(program, fakeEnvironment({}));
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.error().kind, ErrorKind::Io);
}

TEST(Folders, DocumentsConfigAndProgramFolders)
{
    TempDir dir;
    const fs::path home = dir.path() / "thuis";
    fs::create_directories(home);
    const auto base = std::map<std::string, std::string> { { "HOME", home } };

    EXPECT_EQ(documentsFolderFor(fakeEnvironment(base)), home);
    // HOME itself serves only as long as there is no Documents folder in it.
    fs::create_directory(home / "Documents");
    EXPECT_EQ(documentsFolderFor(fakeEnvironment(base)), home / "Documents");

    fs::create_directories(home / ".config");
    fs::create_directory(home / "Documenten");
    // The entry for the desktop has to be passed over, and $HOME inside the quotes stands for the
    // HOME of the given environment. The result wins over Documents, which still exists.
    writeFile((home / ".config/user-dirs.dirs").string(),
        "# gemaakt door xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureaublad\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Documenten\"\n");
    EXPECT_EQ(documentsFolderFor(fakeEnvironment(base)), home / "Documenten");

    auto withVariable = base;
    withVariable["XDG_DOCUMENTS_DIR"] = (dir.path() / "stukken").string();
    EXPECT_EQ(documentsFolderFor(fakeEnvironment(withVariable)), home / "Documenten"); // does not exist
    fs::create_directory(dir.path() / "stukken");
    // The same variable that was passed over two lines up wins over the file as soon as its folder
    // exists.
    EXPECT_EQ(documentsFolderFor(fakeEnvironment(withVariable)), dir.path() / "stukken");

    auto config = configFolderFor(fakeEnvironment(base));
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config.value(), home / ".config/tallyrin");
    auto xdgConfig = base;
    xdgConfig["XDG_CONFIG_HOME"] = (dir.path() / "cfg").string();
    EXPECT_EQ(configFolderFor(fakeEnvironment(xdgConfig)).value(), dir.path() / "cfg/tallyrin");
    // Asking for the configuration folder only works out its path; unlike the data folder, it is
    // not created.
    EXPECT_FALSE(fs::exists(dir.path() / "cfg"));
    EXPECT_FALSE(configFolderFor(fakeEnvironment({})).ok());

    // This test runs from the build tree.
    EXPECT_EQ(programFolder(), fs::path(TALLYRIN_BINARY_DIR) / "tests");
    EXPECT_EQ(resourcesFolder(), fs::path(TALLYRIN_BUILD_RESOURCES_DIR));
}

TEST(Folders, ResourcesFolderDependsOnWhereTheProgramRuns)
{
    TempDir dir;
    const fs::path build = dir.path() / "build";
    const fs::path buildResources = build / "resources";
    const fs::path installed = dir.path() / "prefix/share/tallyrin";
    fs::create_directories(buildResources);
    fs::create_directories(build / "src");
    fs::create_directories(installed);
    writeFile((installed / "countryiso.db").string(), "x");
    fs::create_directories(dir.path() / "prefix/bin");

    // Both resource folders exist here, so the choice rests on where the program runs from.
    EXPECT_EQ(resourcesFolderFor(build / "src", installed, buildResources), buildResources);
    EXPECT_EQ(resourcesFolderFor(dir.path() / "prefix/bin", installed, buildResources), installed);
    // Without the build's own resources, even a program in the build tree turns to the installed
    // ones.
    fs::remove_all(buildResources);
    EXPECT_EQ(resourcesFolderFor(build / "src", installed, buildResources), installed);
}

TEST(Folders, SafeFileNames)
{
    // Each separator or control character becomes one underscore, so "a/b" gives "a_b" and a tab
    // followed by 0x7f gives two. A name that is empty or has nothing but dots becomes "_", while
    // dots within a name and UTF-8 bytes stay as they are.
    const std::pair<std::string, std::string> cases[] = {
        { "Jaarrekening 2023", "Jaarrekening 2023" },
        { "Caf\xC3\xA9 \xE2\x82\xAC.csv", "Caf\xC3\xA9 \xE2\x82\xAC.csv" },
        { "a/b", "a_b" },
        { "../../etc/passwd", ".._.._etc_passwd" },
        { "..\\..\\boot.ini", ".._.._boot.ini" },
        { "/", "_" },
        { "..", "_" },
        { ".", "_" },
        { "...", "_" },
        { "", "_" },
        { "regel\nnaam\t\x7f", "regel_naam__" },
        { "v1..2", "v1..2" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(safeFileName(text), expected) << text;
}

TEST(Folders, PathsStayInsideTheirFolder)
{
    TempDir dir;
    const fs::path folder = dir.path() / "uitvoer";
    fs::create_directories(folder / "sub");
    fs::create_directories(dir.path() / "uitvoer2");
    fs::create_directories(dir.path() / "elders");
    fs::create_directory_symlink(dir.path() / "elders", folder / "link");

    // The path need not exist, and ".." is worked out before comparing: "sub/../a.csv" stays
    // inside, "sub/../../a.csv" does not. The folder itself does not count as inside, and "link"
    // leads to the folder next door.
    const std::pair<fs::path, bool> cases[] = {
        { folder / "a.csv", true },
        { folder / "sub/../a.csv", true },
        { folder / "nieuw/a.csv", true },
        { folder / "sub/", true },
        { folder, false },
        { folder / ".", false },
        { folder / "../a.csv", false },
        { folder / "sub/../../a.csv", false },
        { dir.path() / "uitvoer2/a.csv", false }, // same start of name, other folder
        { "/etc/passwd", false },
        { folder / "link/a.csv", false },
    };
    for (const auto& [path, inside] : cases)
        EXPECT_EQ(isInside(folder, path), inside) << path;

    // The name is cleaned before it is joined: its three slashes become underscores, which leaves
    // one file name directly in the folder.
    auto plain = fileInFolder(folder, "../../Jaar 2023/export.csv");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.value(), folder / ".._.._Jaar 2023_export.csv");
    // The name itself is harmless, but it is a link that leads out of the folder.
    EXPECT_FALSE(fileInFolder(folder, "link").ok());
    // The target of this link does not exist, so a check for existing files would find nothing,
    // yet writing through it would create a file in the other folder.
    fs::create_symlink(dir.path() / "elders/bestaat-niet.csv", folder / "los.csv");
    auto dangling = fileInFolder(folder, "los.csv");
    ASSERT_FALSE(dangling.ok());
    EXPECT_EQ(dangling.error().kind, ErrorKind::Invalid);
}
