/*
 * Tests the POSIX atomic-file helpers. Whole-file writes must replace the target whole and leave
 * no temporary behind, even when they fail. AtomicFile stages a uniquely named temporary that can
 * be renamed over a target, hard-linked to a free name, moved, or dropped. The file also covers
 * creating folders, computing parent directories, bounded whole-file reads, and resolving symbolic
 * links. The fixture sets umask 022 so modes are predictable and gives every test a fresh
 * temporary directory. Most checks look at what is left on disk: contents, modes, and exactly
 * which entries exist.
 */
#include "platform/posix/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace tovalo {
namespace {

namespace fs = std::filesystem;
using test_support::filesIn;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

// Each test gets a fresh temporary directory; targets usually sit in a "data/state" folder
// inside it that does not exist yet.
class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Known folder modes whatever the environment's umask.
        previousUmask_ = ::umask(022);
        // An empty path means the temporary directory could not be made, and every test depends on
        // it.
        ASSERT_FALSE(temp_.path().empty());
    }
    void TearDown() override { ::umask(previousUmask_); }

    fs::path root() const { return temp_.path(); }
    fs::path folder() const { return root() / "data" / "state"; }
    std::string target() const { return (folder() / "file.json").string(); }

    // A set, so comparisons ignore the order in which the directory is listed.
    static std::set<std::string> entries(const fs::path& dir) {
        const auto names = filesIn(dir);
        return {names.begin(), names.end()};
    }

    static std::set<std::string> treeBelow(const fs::path& dir) {
        std::set<std::string> paths;
        // The error_code overload yields no entries for a missing directory instead of throwing.
        // Some cases snapshot a base whose blocker may leave parts of the tree absent.
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(dir, ignored)) {
            // Paths are made relative, so two snapshots of the same base compare by shape alone.
            paths.insert(fs::relative(entry.path(), dir).string());
        }
        return paths;
    }

    static fs::perms permissions(const fs::path& path) {
        // Masking with perms::all (0777) drops the setuid, setgid and sticky bits, so only the
        // nine permission bits are compared.
        return fs::status(path).permissions() & fs::perms::all;
    }

    TempDir temp_{"tovalo-atomic"};
    mode_t previousUmask_ = 0;
};

// 0600, the mode expected of written and staged files.
constexpr fs::perms kOwnerReadWrite = fs::perms::owner_read | fs::perms::owner_write;

// ---- Whole-file writes

TEST_F(AtomicFileTest, WriteCreatesPrivateFoldersAndReplacesTheFileWhole) {
    // With default options, both missing folders end up 0700 and the file 0600.
    ASSERT_TRUE(writeFileAtomically(target(), "first"));
    EXPECT_EQ(readFile(target()), "first");
    EXPECT_EQ(permissions(root() / "data"), fs::perms::owner_all);
    EXPECT_EQ(permissions(folder()), fs::perms::owner_all);
    EXPECT_EQ(permissions(target()), kOwnerReadWrite);

    const std::string big(200 * 1024, 'x');  // more than one write call may take
    ASSERT_TRUE(writeFileAtomically(target(), big));
    EXPECT_EQ(readFile(target()), big);
    // Only file.json remains, so neither write left a temporary beside it.
    EXPECT_EQ(entries(folder()), std::set<std::string>{"file.json"});
}

TEST_F(AtomicFileTest, WriteUsesTheFolderModeItIsGiven) {
    AtomicWriteOptions options;
    // 0750 gives the owner rwx, the group r-x and others nothing. Both folders the write creates
    // get this mode.
    options.directoryMode = 0750;
    ASSERT_TRUE(writeFileAtomically(target(), "x", options));
    const auto expected = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    EXPECT_EQ(permissions(root() / "data"), expected);
    EXPECT_EQ(permissions(folder()), expected);
}

TEST_F(AtomicFileTest, ARefusedWriteChangesNothingAndLeavesNoTemporary) {
    // Each case builds its blocker under its own base directory, named after the case, so the
    // cases cannot see each other's files.
    const struct {
        const char* name;
        fs::path blocker;  // a directory or file where the write needs something else
        bool blockerIsDirectory;
    } cases[] = {
        {"directory in place of the file", "data/state/file.json", true},
        {"file in place of the folder", "data/state", false},
        {"file in place of a parent folder", "data", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path base = root() / c.name;
        if (c.blockerIsDirectory) {
            fs::create_directories(base / c.blocker);
        } else {
            writeFile(base / c.blocker, "in the way");
        }
        // Snapshot of everything under the base, taken before the write is attempted.
        const auto before = treeBelow(base);

        EXPECT_FALSE(writeFileAtomically((base / "data" / "state" / "file.json").string(), "new"));
        // An unchanged tree also proves that no temporary was left behind.
        EXPECT_EQ(treeBelow(base), before);
        if (!c.blockerIsDirectory) {
            // A blocking file keeps its contents, not just its name.
            EXPECT_EQ(readFile(base / c.blocker), "in the way");
        }
    }
}

TEST_F(AtomicFileTest, AnEmptyPathIsRefused) {
    EXPECT_FALSE(writeFileAtomically("", "x"));
    EXPECT_FALSE(createDirectories("", 0700));
    // Only checks that the call returns.
    removeAtomicWriteLeftovers("");  // nothing to do, and no crash
}

TEST_F(AtomicFileTest, AnUnsyncableFolderFailsOnlyAWriteThatMustBeDurable) {
    // Root can open a folder without read permission, so the sync failure could not be provoked.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads folders whatever their permissions";
    }
    fs::create_directories(folder());
    // Writable but not readable: the rename works, opening the folder to sync it does not.
    fs::permissions(folder(), fs::perms::owner_write | fs::perms::owner_exec);

    AtomicWriteOptions durable;
    durable.requireDurableRename = true;
    // When the rename must be durable, failing to sync the folder fails the call.
    EXPECT_FALSE(writeFileAtomically(target(), "durable", durable));

    AtomicWriteOptions bestEffort;
    bestEffort.requireDurableRename = false;
    // Without that requirement, the same sync failure is ignored and the call succeeds.
    EXPECT_TRUE(writeFileAtomically(target(), "best effort", bestEffort));

    // Gives read access back so the file can be read and the folder listed.
    fs::permissions(folder(), fs::perms::owner_all);
    EXPECT_EQ(readFile(target()), "best effort");
}

TEST_F(AtomicFileTest, LeftoversOfInterruptedWritesAreRemovedAndNothingElse) {
    writeFile(target(), "whole");
    // Both names match the leftover pattern, target name plus ".tmp-" and any suffix, including an
    // empty suffix.
    writeFile(folder() / "file.json.tmp-Ab12Cd", "half");
    writeFile(folder() / "file.json.tmp-", "half");
    // The same suffix on another file's name, and a different suffix on this file's name, both
    // fall outside the pattern and are kept.
    writeFile(folder() / "other.json.tmp-Ab12Cd", "someone else's");
    writeFile(folder() / "file.json.bak", "kept");

    removeAtomicWriteLeftovers(target());

    EXPECT_EQ(entries(folder()),
              (std::set<std::string>{"file.json", "file.json.bak", "other.json.tmp-Ab12Cd"}));
    EXPECT_EQ(readFile(target()), "whole");
}

// ---- Staged files

TEST_F(AtomicFileTest, AStagedFileThatIsDroppedLeavesNothingBehind) {
    fs::create_directories(folder());
    {
        // The argument is a path prefix. stage creates a uniquely named file starting with that
        // prefix in that folder.
        const auto staged = AtomicFile::stage((folder() / ".stage-").string(), "contents");
        ASSERT_TRUE(staged.has_value());
        EXPECT_EQ(readFile(staged->temporaryPath()), "contents");
        EXPECT_EQ(permissions(staged->temporaryPath()), kOwnerReadWrite);
        EXPECT_TRUE(fs::path(staged->temporaryPath()).filename().string().starts_with(".stage-"));
    }
    // Dropping a staged file that was never renamed deletes its temporary.
    EXPECT_TRUE(entries(folder()).empty());
    // stage does not create folders, so staging into a missing one fails.
    EXPECT_FALSE(AtomicFile::stage((folder() / "missing" / ".stage-").string(), "x"));
}

TEST_F(AtomicFileTest, StagedFilesGetUniqueNames) {
    fs::create_directories(folder());
    const auto first = AtomicFile::stage((folder() / ".stage-").string(), "a");
    const auto second = AtomicFile::stage((folder() / ".stage-").string(), "b");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->temporaryPath(), second->temporaryPath());
    EXPECT_EQ(readFile(first->temporaryPath()), "a");
    EXPECT_EQ(readFile(second->temporaryPath()), "b");
}

TEST_F(AtomicFileTest, RenameReplacesTheTargetAndLeavesNoTemporary) {
    writeFile(target(), "old");
    {
        // Staged beside the target, with the same ".tmp-" prefix that removeAtomicWriteLeftovers
        // matches.
        auto staged = AtomicFile::stage(target() + ".tmp-", "new");
        ASSERT_TRUE(staged.has_value());
        ASSERT_TRUE(staged->renameTo(target()));
        EXPECT_FALSE(staged->renameTo(target()));  // nothing left to move
    }
    EXPECT_EQ(readFile(target()), "new");
    // Only the target remains, because after the rename the destructor had no temporary to remove.
    EXPECT_EQ(entries(folder()), std::set<std::string>{"file.json"});
}

TEST_F(AtomicFileTest, LinkNeverReplacesAnExistingFile) {
    writeFile(folder() / "taken", "someone else's");
    {
        const auto staged = AtomicFile::stage((folder() / ".stage-").string(), "mine");
        ASSERT_TRUE(staged.has_value());
        // linkTo never overwrites. An existing name gives nameTaken, a missing folder gives
        // failed, and a free name gives linked.
        EXPECT_EQ(staged->linkTo((folder() / "taken").string()), AtomicFile::LinkResult::nameTaken);
        EXPECT_EQ(staged->linkTo((folder() / "missing" / "x").string()),
                  AtomicFile::LinkResult::failed);
        EXPECT_EQ(staged->linkTo((folder() / "free").string()), AtomicFile::LinkResult::linked);
    }
    EXPECT_EQ(readFile(folder() / "taken"), "someone else's");
    EXPECT_EQ(readFile(folder() / "free"), "mine");
    // The temporary was removed when the staged file was dropped. The hard link keeps the contents
    // under "free".
    EXPECT_EQ(entries(folder()), (std::set<std::string>{"free", "taken"}));
}

TEST_F(AtomicFileTest, AMovedFromStagedFileOwnsNothing) {
    fs::create_directories(folder());
    auto staged = AtomicFile::stage((folder() / ".stage-").string(), "x");
    ASSERT_TRUE(staged.has_value());
    const std::string temporary = staged->temporaryPath();
    {
        // The move hands over ownership of the temporary, so it is destroying `moved` that deletes
        // it.
        AtomicFile moved(std::move(*staged));
        EXPECT_EQ(moved.temporaryPath(), temporary);
        EXPECT_TRUE(fs::exists(temporary));
    }
    EXPECT_FALSE(fs::exists(temporary));
    // The moved-from object has no file left, so linking it fails.
    EXPECT_EQ(staged->linkTo((folder() / "name").string()), AtomicFile::LinkResult::failed);
}

// ---- Folders

TEST_F(AtomicFileTest, CreatesMissingFoldersAndAcceptsOnlyDirectories) {
    const fs::path deep = root() / "a" / "b" / "c";
    EXPECT_TRUE(createDirectories(deep.string(), 0700));
    EXPECT_TRUE(fs::is_directory(deep));
    // An existing directory counts as success, with or without a trailing separator.
    EXPECT_TRUE(createDirectories(deep.string(), 0700));  // already there
    EXPECT_TRUE(createDirectories((deep / "").string(), 0700));

    writeFile(root() / "plain", "x");
    // A regular file fails whether it stands where the folder goes or where a parent goes.
    EXPECT_FALSE(createDirectories((root() / "plain").string(), 0700));
    EXPECT_FALSE(createDirectories((root() / "plain" / "below").string(), 0700));

    fs::create_directory_symlink(deep, root() / "link");
    // A symlink to a directory is accepted as a directory.
    EXPECT_TRUE(createDirectories((root() / "link").string(), 0700));
}

TEST(AtomicFilePathTest, ParentDirectoryOfEveryShapeOfPath) {
    // A bare name's parent is ".", a root-level file's parent is "/", and no result keeps a
    // trailing separator.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ada/prefs.json", "/home/ada"},
        {"/prefs.json", "/"},
        {"prefs.json", "."},
        {"state/prefs.json", "state"},
    };
    for (const auto& [path, parent] : cases) {
        EXPECT_EQ(parentDirectory(path), parent) << path;
    }
}

// ---- Reads

TEST_F(AtomicFileTest, ReadsRegularFilesWithinTheBoundOnly) {
    writeFile(folder() / "small", "12345");
    writeFile(folder() / "empty", "");
    fs::create_directories(folder() / "dir");
    ASSERT_EQ(::mkfifo((folder() / "fifo").c_str(), 0600), 0);
    writeFile(root() / "plain", "x");

    // Each case gives a path, a byte bound, and the expected status, contents and errno value. The
    // error defaults to 0 for reads that succeed or find nothing.
    const struct {
        const char* name;
        fs::path path;
        std::size_t maxBytes;
        FileReadStatus status;
        std::string contents;
        int error = 0;
    } cases[] = {
        {"within the bound", folder() / "small", 100, FileReadStatus::read, "12345"},
        {"exactly the bound", folder() / "small", 5, FileReadStatus::read, "12345"},
        {"unbounded", folder() / "small", std::numeric_limits<std::size_t>::max(),
         FileReadStatus::read, "12345"},
        {"empty", folder() / "empty", 0, FileReadStatus::read, ""},
        // Told apart from a file that cannot be read, which a caller must leave alone.
        {"one byte over", folder() / "small", 4, FileReadStatus::failed, "", EFBIG},
        {"missing", folder() / "absent", 100, FileReadStatus::missing, ""},
        {"missing folder", folder() / "absent" / "file", 100, FileReadStatus::missing, ""},
        {"file in place of the folder", root() / "plain" / "file", 100, FileReadStatus::missing,
         ""},
        {"directory", folder() / "dir", 100, FileReadStatus::failed, "", EINVAL},
        // Opened without blocking, so no writer is needed for this to return.
        {"fifo", folder() / "fifo", 100, FileReadStatus::failed, "", EINVAL},
    };
    // Worked bounds for the 5-byte file: 100, 5 and SIZE_MAX all read it, while 4 fails with
    // EFBIG. A path through a regular file counts as missing, and a directory or FIFO fails with
    // EINVAL.
    for (const auto& c : cases) {
        const FileReadResult result = readWholeFile(c.path.string(), c.maxBytes);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.contents, c.contents) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
    }
}

TEST_F(AtomicFileTest, UnreadableFileReportsWhy) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores file permissions";
    }
    writeFile(target(), "secret");
    // With no permissions the open fails, and its EACCES is reported rather than treated as
    // missing.
    fs::permissions(target(), fs::perms::none);
    const FileReadResult result = readWholeFile(target(), 100);
    EXPECT_EQ(result.status, FileReadStatus::failed);
    EXPECT_EQ(result.error, EACCES);
}

TEST_F(AtomicFileTest, ReadsFilesLargerThanOneBuffer) {
    // The file is 102407 bytes.
    std::string big(100 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        // 251 does not divide any power of two, so the byte pattern shifts across buffer
        // boundaries. A dropped or repeated chunk therefore changes the result, and NUL bytes are
        // included.
        big[i] = static_cast<char>(i % 251);
    }
    writeFile(target(), big);
    // A bound equal to the file's size must still read it whole.
    const FileReadResult result = readWholeFile(target(), big.size());
    EXPECT_EQ(result.status, FileReadStatus::read);
    EXPECT_EQ(result.contents, big);
}

// ---- Symbolic links

TEST_F(AtomicFileTest, LinksAreFollowedToTheFileTheyLeadTo) {
    const fs::path links = root() / "links";
    const fs::path dotfiles = root() / "dotfiles";
    writeFile(dotfiles / "prefs.json", "{}");
    writeFile(links / "plain.json", "{}");
    fs::create_symlink(dotfiles / "prefs.json", links / "absolute");
    // A relative link is resolved from the link's own folder: links/../dotfiles/prefs.json.
    fs::create_symlink("../dotfiles/prefs.json", links / "relative");
    // Each link of a chain is taken from its own folder.
    fs::create_directories(dotfiles / "nested");
    fs::create_symlink("../prefs.json", dotfiles / "nested" / "up");
    // The chain is links/chain, then dotfiles/nested/up, then dotfiles/prefs.json. Each step is
    // resolved from the folder that holds it.
    fs::create_symlink("../dotfiles/nested/up", links / "chain");
    // A dangling link resolves to the path it names instead of failing.
    fs::create_symlink("../dotfiles/not-yet.json", links / "dangling");
    // Two links pointing at each other, and a link to itself, both yield nullopt with errno ELOOP.
    fs::create_symlink("loop-b", links / "loop-a");
    fs::create_symlink("loop-a", links / "loop-b");
    fs::create_symlink("self", links / "self");

    // canonical requires an existing file, and this target exists.
    const fs::path realTarget = fs::canonical(dotfiles / "prefs.json");
    const struct {
        const char* name;
        fs::path path;
        std::optional<fs::path> expected;  // compared once made canonical
    } cases[] = {
        {"not a link", links / "plain.json", links / "plain.json"},
        {"missing", links / "absent.json", links / "absent.json"},
        {"absolute link", links / "absolute", realTarget},
        {"relative link", links / "relative", realTarget},
        {"chain of relative links", links / "chain", realTarget},
        {"dangling link", links / "dangling", dotfiles / "not-yet.json"},
        {"loop", links / "loop-a", std::nullopt},
        {"link to itself", links / "self", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto resolved = resolveSymbolicLinks(c.path.string());
        // errno is captured at once, before the gtest macros can change it.
        const int error = errno;
        ASSERT_EQ(resolved.has_value(), c.expected.has_value()) << c.name;
        if (resolved) {
            // weakly_canonical, because the missing and dangling results do not exist on disk.
            EXPECT_EQ(fs::weakly_canonical(*resolved), fs::weakly_canonical(*c.expected)) << c.name;
            // The result itself is never a link.
            EXPECT_FALSE(fs::is_symlink(*resolved)) << c.name;
        } else {
            EXPECT_EQ(error, ELOOP) << c.name;
        }
    }
}

}  // namespace
}  // namespace tovalo
