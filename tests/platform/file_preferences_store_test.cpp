/*
 * Tests FilePreferencesStore, which keeps typed Values in memory, persists them as a JSON document
 * at a path, and announces each write through a NotificationCenter. Each test opens stores over a
 * fresh folder with a manual clock, and a debug log sink collects the lines tagged "Preferences"
 * for EXPECT_LOGGED. Reopening a store on the same file is how the tests see what actually reached
 * the disk. The cases cover: value types surviving a round trip; corrupt files set aside under
 * clock-dated names and pruned to the newest copies; entries beyond kPreferencesBounds; unreadable
 * files left untouched; symbolic links whose target is written; and refused writes kept in memory
 * until a retry succeeds.
 */
#include "platform/posix/file_preferences_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "base/clock.h"
#include "base/debug_log.h"
#include "base/notification_center.h"
#include "platform/posix/preferences_document.h"
#include "support/temp_dir.h"

namespace tovalo {
namespace {

namespace fs = std::filesystem;
using test_support::filesIn;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;
using ::testing::HasSubstr;

// The name of the first copy set aside at the test clock's start, 2026-01-01T00:00:00Z.
constexpr const char* kFirstCopy = "preferences.json.set-aside-20260101T000000Z";
// The prefix all set-aside copies share. A timestamp follows, then an optional "-N" when that name
// is already taken.
constexpr const char* kCopyPrefix = "preferences.json.set-aside-";

// JSON text of `levels` lists, each inside the next, around the number 1.
std::string nestedLists(int levels) {
    // For example, nestedLists(2) is "[[1]]".
    return std::string(static_cast<std::size_t>(levels), '[') + "1" +
           std::string(static_cast<std::size_t>(levels), ']');
}

Value nestedListsValue(int levels) {
    // Builds the Value that nestedLists text with the same level count parses to. With 2 levels,
    // that is a list holding a list holding 1.
    Value value(1);
    for (int i = 0; i < levels; ++i) {
        // Moving avoids copying the ever-growing nest on each round.
        value = Value(ValueList{std::move(value)});
    }
    return value;
}

std::vector<std::string> bundleIds(std::size_t count) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < count; ++i) {
        // Each string is distinct, because its index is appended.
        ids.push_back("org.example.application" + std::to_string(i));
    }
    return ids;
}

std::string jsonList(const std::vector<std::string>& strings) {
    std::string text = "[";
    for (const std::string& s : strings) {
        // Every element except the first gets a comma, and the first is recognised by the text
        // still being just "[". So {"a","b"} gives ["a","b"]. Nothing is escaped, so the strings
        // must not contain quotes.
        text += (text.size() > 1 ? ",\"" : "\"") + s + "\"";
    }
    return text + "]";
}

// `count` document members "<prefix>0": 0, "<prefix>1": 0, ... without the braces.
std::string members(const std::string& prefix, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // members("k", 2) gives "k0": 0, "k1": 0.
        text += (i == 0 ? "\"" : ", \"") + prefix + std::to_string(i) + "\": 0";
    }
    return text;
}

// Each test gets its own temporary directory; the store lives in a "tovalo" folder inside it
// that does not exist yet, as on a first launch.
class FilePreferencesStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }

    fs::path folder() const { return temp_.path() / "tovalo"; }
    fs::path file() const { return folder() / "preferences.json"; }

    std::unique_ptr<FilePreferencesStore> open() {
        // Every call builds a new store over the same file, with the same notification center and
        // clock.
        return std::make_unique<FilePreferencesStore>(file().string(), &center_, clock_);
    }

    std::set<std::string> folderEntries() const { return entriesOf(folder()); }

    static std::set<std::string> entriesOf(const fs::path& dir) {
        const auto names = filesIn(dir);
        return {names.begin(), names.end()};
    }

    // The store's debug lines so far, one per line.
    std::string log() const {
        std::string text;
        for (const DebugLogLine& line : log_) {
            text += formatDebugLine(line) + "\n";
        }
        return text;
    }

    TempDir temp_{"tovalo-prefs"};
    NotificationCenter center_;
    ManualClock clock_;
    std::vector<DebugLogLine> log_;
    // Declared after log_, so the sink is destroyed first and its lambda never appends to a
    // destroyed vector.
    ScopedDebugLogSink sink_{[this](const DebugLogLine& line) {
        if (line.tag == "Preferences") {
            log_.push_back(line);
        }
    }};
};

// Debug lines exist in debug builds only.
#ifdef TOVALO_NO_DEBUG_LOG
#define EXPECT_LOGGED(text)
#else
#define EXPECT_LOGGED(text) EXPECT_THAT(log(), HasSubstr(text))
#endif

TEST_F(FilePreferencesStoreTest, EveryValueTypeSurvivesAReloadWithItsType) {
    // Each key is written with its value, then read back through a fresh store to check both the
    // type and the value.
    const std::pair<const char*, Value> cases[] = {
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero", Value(0)},
        {"negative", Value(-42)},
        {"int64 max", Value(std::numeric_limits<std::int64_t>::max())},
        {"int64 min", Value(std::numeric_limits<std::int64_t>::min())},
        // Integral doubles must not come back as integers.
        {"integral double", Value(1.0)},
        {"tenth", Value(0.1)},
        {"opacity", Value(0.85)},
        {"huge double", Value(1e300)},
        {"denormal double", Value(std::numeric_limits<double>::denorm_min())},
        {"empty string", Value("")},
        {"escaped string", Value("Grüße \"quoted\"\n\t\\ 中文")},
        {"window frame", Value("{{120, 80}, {800, 600}}")},
        {"empty list", Value(ValueList{})},
        {"string list", Value::stringList({"com.example.one", "com.example.two"})},
        {"mixed list", Value(ValueList{Value(1), Value(2.5), Value("x"), Value(), Value(false)})},
        {"empty map", Value(ValueMap{})},
        {"nested map",
         Value(ValueMap{{"inner", Value(ValueMap{{"n", Value(7)}, {"gap", Value()}})},
                        {"list", Value(ValueList{Value(ValueMap{{"d", Value(3.0)}})})}})},
    };
    {
        auto store = open();
        for (const auto& [key, value] : cases) {
            store->set(key, value);
        }
        // synchronize reports whether the file now holds the values in memory.
        EXPECT_TRUE(store->synchronize());
    }
    auto reloaded = open();
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        // Value equality compares the type as well: 1.0 never equals 1.
        EXPECT_EQ(reloaded->object(key), value);
    }
}

TEST_F(FilePreferencesStoreTest, AbsentKeysStayDistinctFromStoredOnes) {
    {
        auto store = open();
        EXPECT_FALSE(store->contains("a"));
        // Each setter writes as it goes, so the reopened store below sees these values without a
        // synchronize.
        store->setInt("a", 1);
        store->setInt("b", 2);
        store->setBool("c", false);
        store->remove("b");
        store->set("c", Value());  // a null value removes the key
        EXPECT_EQ(store->intValue("a"), 1);
        EXPECT_FALSE(store->contains("b"));
        EXPECT_FALSE(store->contains("c"));
    }
    auto reloaded = open();
    EXPECT_EQ(reloaded->intValue("a"), 1);
    EXPECT_FALSE(reloaded->contains("b"));
    EXPECT_FALSE(reloaded->contains("c"));
}

TEST_F(FilePreferencesStoreTest, FirstWriteCreatesAPrivateFolderAndFile) {
    auto store = open();
    // Opening alone creates nothing on disk; the first set creates the folder and the file.
    EXPECT_FALSE(fs::exists(folder()));
    store->setString("theme", "dark");

    // The folder gets 0700 and the file 0600.
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(folderEntries(), std::set<std::string>{"preferences.json"});
}

TEST_F(FilePreferencesStoreTest, NullEntriesMeanAbsentAndAValidFileStaysWhereItIs) {
    // A top-level null means the key is absent, but a null inside a nested map stays a null Value.
    const std::string text = R"({"keep": 1, "gone": null, "name": "x",
                                 "nested": {"gap": null, "n": [true]}})";
    writeFile(file(), text);
    auto store = open();

    EXPECT_EQ(store->intValue("keep"), 1);
    EXPECT_EQ(store->stringValue("name"), "x");
    EXPECT_EQ(store->object("nested"),
              Value(ValueMap{{"gap", Value()}, {"n", Value(ValueList{Value(true)})}}));
    EXPECT_FALSE(store->contains("gone"));
    EXPECT_EQ(folderEntries(), std::set<std::string>{"preferences.json"});
    // Loading a valid file does not rewrite it, so its bytes, spacing included, stay the same.
    EXPECT_EQ(readFile(file()), text);
}

TEST_F(FilePreferencesStoreTest, LeftoverTempFileOfAnInterruptedWriteIsIgnored) {
    writeFile(file(), R"({"opacity": 0.5})");
    // A half-written temporary matching the ".tmp-" pattern. Opening the store removes it without
    // reading it.
    writeFile(folder() / "preferences.json.tmp-Ab12Cd", R"({"opacity": 0.)");
    auto store = open();

    EXPECT_EQ(store->doubleValue("opacity"), 0.5);
    EXPECT_EQ(folderEntries(), std::set<std::string>{"preferences.json"});
    store->setDouble("opacity", 0.25);
    // The set wrote straight to disk, so a fresh store sees 0.25 without a synchronize.
    EXPECT_EQ(open()->doubleValue("opacity"), 0.25);
}

TEST_F(FilePreferencesStoreTest, NotificationFollowsEveryWriteWithTheValueVisible) {
    auto store = open();
    std::vector<std::optional<Value>> seen;
    // The observer reads the store inside the notification, which shows the new value is already
    // visible when it is announced.
    auto token = center_.addObserver(kDefaultsDidChangeNotification, [&](const Notification&) {
        seen.push_back(store->object("k"));
    });

    store->setInt("k", 1);
    store->setInt("k", 1);  // unchanged: may skip the disk, still announced
    store->setInt("k", 2);
    store->remove("k");
    store->remove("k");

    // Five writes give five notifications; after a removal the key reads as nullopt.
    const std::vector<std::optional<Value>> expected = {Value(1), Value(1), Value(2), std::nullopt,
                                                        std::nullopt};
    EXPECT_EQ(seen, expected);
}

// ---- Corrupt files

struct CorruptCase {
    const char* name;
    std::string text;
};

// Lets gtest print the case's name instead of raw bytes in failure messages.
void PrintTo(const CorruptCase& c, std::ostream* out) {
    *out << c.name;
}

class CorruptFileTest : public FilePreferencesStoreTest,
                        public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptFileTest, IsSetAsideAndTheStoreStartsEmpty) {
    const std::string original = GetParam().text;
    writeFile(file(), original);
    auto store = open();

    // The corrupt file was renamed to the first dated copy, so the store starts empty and
    // preferences.json no longer exists.
    EXPECT_FALSE(store->contains("a"));
    EXPECT_EQ(folderEntries(), std::set<std::string>{kFirstCopy});
    EXPECT_EQ(readFile(folder() / kFirstCopy), original);
    EXPECT_LOGGED("file set aside");

    // The next write creates a new file, while the copy keeps the original text.
    store->setInt("a", 5);
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(open()->intValue("a"), 5);
    EXPECT_EQ(readFile(folder() / kFirstCopy), original);
}

// Valid, but past the file bound: millions of excluded applications once cost seconds and a
// gigabyte at start-up. Nothing of it is loaded, not even the small entry in front.
std::string fileLargerThanTheBound() {
    // "a" is small and valid but still does not load, because the whole file is over the bound.
    std::string text = R"({"a": 1, "snapshotExcludedAppBundleIDs": )";
    // Each element takes roughly 30 bytes with its quotes and comma, so maxFileBytes / 16 of them
    // come to about twice the bound.
    text += jsonList(bundleIds(kPreferencesBounds.maxFileBytes / 16));  // about 2 MB
    return text + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CorruptFileTest,
    ::testing::Values(CorruptCase{"Truncated", R"({"a": 1, "b": [tr)"},
                      CorruptCase{"Garbage", std::string("\x7f"
                                                         "ELF\0\xff\xfe garbage",
                                                         15)},
                      CorruptCase{"Empty", ""}, CorruptCase{"NotAnObject", R"([{"a": 1}])"},
                      CorruptCase{"TextAfterTheObject", R"({"a": 1} {"b": 2})"},
                      CorruptCase{"InvalidUtf8", "{\"a\": \"\xc3\x28\"}"},
                      CorruptCase{"LargerThanTheFileBound", fileLargerThanTheBound()}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FilePreferencesStoreTest, CorruptCopyIsDatedByTheClockAndNeverOverwritten) {
    // 2026-01-02T01:01:01Z
    clock_.advanceBy(seconds(86400 + 3661));
    const std::string dated = "preferences.json.set-aside-20260102T010101Z";
    // A copy of exactly that name already exists, so the new copy gets "-1" appended instead of
    // replacing it.
    writeFile(folder() / dated, "older copy");
    writeFile(file(), "{broken");

    auto store = open();

    EXPECT_EQ(readFile(folder() / dated), "older copy");
    EXPECT_EQ(readFile(folder() / (dated + "-1")), "{broken");
    // The corrupt file is moved aside, not copied.
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(FilePreferencesStoreTest, CorruptFileThatCannotBeSetAsideIsNeverOverwritten) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores file permissions";
    }
    writeFile(file(), "{hand-edited");
    // A read-only folder means the corrupt file cannot be set aside. The store then refuses to
    // write over it, so synchronize fails.
    fs::permissions(folder(), fs::perms::owner_read | fs::perms::owner_exec);
    auto store = open();
    store->setInt("a", 1);
    EXPECT_FALSE(store->synchronize());
    EXPECT_EQ(readFile(file()), "{hand-edited");

    // Once the folder is writable, synchronize first sets the file aside and then writes, so the
    // hand-edited text survives in the copy.
    fs::permissions(folder(), fs::perms::owner_all);
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(readFile(folder() / kFirstCopy), "{hand-edited");
    EXPECT_EQ(open()->intValue("a"), 1);
}

// ---- Files with entries beyond what the store holds

// A document whose first two entries load in any case, followed by `members`.
struct EntryCase {
    const char* name;
    std::string members;
    std::string probeKey;
    // nullopt means the entry must not be loaded at all.
    std::optional<Value> expected;  // what the store holds under `probeKey`
};

void PrintTo(const EntryCase& c, std::ostream* out) {
    *out << c.name;
}

std::string documentWith(const EntryCase& c) {
    // "theme" and "opacity" come first and load in every case; the case's members follow them.
    return R"({"theme": "dark", "opacity": 0.5, )" + c.members + "}";
}

const PreferencesBounds kBounds = kPreferencesBounds;
// The document is the first level, so an entry's own value may nest one level less.
const int kDeepestEntryLists = kBounds.maxNesting - 1;
// A key of exactly maxStringBytes bytes, the longest that is accepted.
const std::string kLongestKey(kBounds.maxStringBytes, 'k');

class EntryTest : public FilePreferencesStoreTest, public ::testing::WithParamInterface<EntryCase> {
  protected:
    // Opens the store on the case's document, which holds what every case keeps.
    std::unique_ptr<FilePreferencesStore> openDocument() {
        writeFile(file(), text_);
        auto store = open();
        // Each case checks its own probe key as well as the two leading entries.
        EXPECT_EQ(store->object(GetParam().probeKey), GetParam().expected);
        EXPECT_EQ(store->stringValue("theme"), "dark");
        EXPECT_EQ(store->doubleValue("opacity"), 0.5);
        return store;
    }

    // Built once per test from that test's parameter.
    const std::string text_ = documentWith(GetParam());
};

class EntryWithinTheBoundsTest : public EntryTest {};

TEST_P(EntryWithinTheBoundsTest, LoadsAsWrittenAndTheFileIsLeftAsItIs) {
    auto store = openDocument();
    EXPECT_EQ(folderEntries(), std::set<std::string>{"preferences.json"});
    // At the bound, nothing is set aside and the file is not rewritten.
    EXPECT_EQ(readFile(file()), text_);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheBound, EntryWithinTheBoundsTest,
    ::testing::Values(
        EntryCase{"DeepestNesting", R"("deep": )" + nestedLists(kDeepestEntryLists), "deep",
                  nestedListsValue(kDeepestEntryLists)},
        EntryCase{"LongestList",
                  R"("snapshotExcludedAppBundleIDs": )" + jsonList(bundleIds(kBounds.maxEntries)),
                  "snapshotExcludedAppBundleIDs", Value::stringList(bundleIds(kBounds.maxEntries))},
        EntryCase{"LongestString", R"("s": ")" + std::string(kBounds.maxStringBytes, 'x') + "\"",
                  "s", Value(std::string(kBounds.maxStringBytes, 'x'))},
        EntryCase{"LongestKey", "\"" + kLongestKey + "\": 1", kLongestKey, Value(1)},
        EntryCase{"LargestInteger", R"("n": 9223372036854775807)", "n",
                  Value(std::numeric_limits<std::int64_t>::max())},
        EntryCase{"MostDocumentEntries", members("k", kBounds.maxEntries - 2), "k9997", Value(0)}),
    [](const auto& p) { return std::string(p.param.name); });

class EntryBeyondTheBoundsTest : public EntryTest {};

// Once, such a file lost everything beyond the store's limits at the first write.
TEST_P(EntryBeyondTheBoundsTest, FileIsSetAsideAndTheEntriesThatFitAreKept) {
    const EntryCase& c = GetParam();
    auto store = openDocument();
    // The original text is copied aside and preferences.json is rewritten with the entries that
    // fit.
    EXPECT_EQ(folderEntries(), (std::set<std::string>{"preferences.json", kFirstCopy}));
    EXPECT_EQ(readFile(folder() / kFirstCopy), text_);
    // The log line quotes at most the first 40 characters of the key, so the longest keys still
    // match.
    EXPECT_LOGGED("entry not loaded as written key=" + c.probeKey.substr(0, 40));

    // The entries that fit were written back at once: the next start finds them, loaded as
    // written, and sets nothing more aside.
    store.reset();
    auto reopened = open();
    EXPECT_EQ(reopened->stringValue("theme"), "dark");
    EXPECT_EQ(reopened->object(c.probeKey), c.expected);
    // The rewritten file is within bounds, so reopening it sets nothing more aside.
    EXPECT_EQ(folderEntries(), (std::set<std::string>{"preferences.json", kFirstCopy}));
}

INSTANTIATE_TEST_SUITE_P(
    PastTheBound, EntryBeyondTheBoundsTest,
    ::testing::Values(
        // Deep enough to exhaust the stack of a recursive reader.
        EntryCase{"HundredThousandLevels", R"("deep": )" + nestedLists(100'000), "deep",
                  std::nullopt},
        EntryCase{"OneLevelTooDeep", R"("deep": )" + nestedLists(kDeepestEntryLists + 1), "deep",
                  std::nullopt},
        EntryCase{
            "ListTooLong",
            R"("snapshotExcludedAppBundleIDs": )" + jsonList(bundleIds(kBounds.maxEntries + 1)),
            "snapshotExcludedAppBundleIDs", std::nullopt},
        EntryCase{"MapTooLong", R"("map": {)" + members("m", kBounds.maxEntries + 1) + "}", "map",
                  std::nullopt},
        EntryCase{"StringTooLong",
                  R"("s": ")" + std::string(kBounds.maxStringBytes + 1, 'x') + "\"", "s",
                  std::nullopt},
        EntryCase{"KeyTooLong", "\"" + kLongestKey + "k\": 1", kLongestKey + "k", std::nullopt},
        EntryCase{"NestedKeyTooLong", R"("m": {")" + kLongestKey + "k\": 1}", "m", std::nullopt},
        EntryCase{"IntegerBeyondSigned64Bits", R"("n": 18446744073709551615)", "n", std::nullopt},
        EntryCase{"TooManyDocumentEntries", members("k", kBounds.maxEntries), "k9999",
                  std::nullopt},
        // Only one of the two values can be kept: the last, as JSON readers commonly do.
        EntryCase{"RepeatedKey", R"("r": 1, "r": 2)", "r", Value(2)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FilePreferencesStoreTest, ValuesThatWouldNotLoadBackStayInMemoryAndAreNeverWritten) {
    // Values that go past the bounds the reader enforces, so a file holding them would not load
    // back.
    const std::pair<const char*, Value> cases[] = {
        {"list too long", Value::stringList(bundleIds(kBounds.maxEntries + 1))},
        {"too deep", nestedListsValue(kBounds.maxNesting)},
    };
    auto store = open();
    store->setString("theme", "dark");
    // The file as setString left it; every refused write below must leave it byte-for-byte the
    // same.
    const std::string written = readFile(file());
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        store->set("big", value);
        EXPECT_FALSE(store->synchronize());
        // A refused value still reads back from memory.
        EXPECT_EQ(store->object("big"), value);
        EXPECT_EQ(readFile(file()), written);
        EXPECT_LOGGED("write refused: the values would not load back");
        store->remove("big");
        // With the oversized value removed, the remaining values can be written again.
        EXPECT_TRUE(store->synchronize());
    }
    EXPECT_EQ(open()->stringValue("theme"), "dark");
}

// ---- Set-aside copies

TEST_F(FilePreferencesStoreTest, SetAsideCopiesNeverReplaceEachOtherAndOnlyTheNewestFiveStay) {
    // Files of other names in the folder are the user's, whatever they look like.
    writeFile(folder() / "preferences.json.set-aside-notes", "mine");
    writeFile(folder() / "preferences.json.bak", "mine too");
    // Seven corrupt files, each set aside by an open; round 3 moves the clock forward one day.
    for (int round = 0; round < 7; ++round) {
        if (round == 3) {
            clock_.advanceBy(seconds(86400));
        }
        writeFile(file(), "{broken " + std::to_string(round));
        // Opening is enough to set the file aside, and the store is discarded at once.
        open();
    }

    // Three copies made on the first day, four on the next; the two oldest made way.
    const std::map<std::string, std::string> expected = {
        {"preferences.json.set-aside-20260101T000000Z-2", "{broken 2"},
        {"preferences.json.set-aside-20260102T000000Z", "{broken 3"},
        {"preferences.json.set-aside-20260102T000000Z-1", "{broken 4"},
        {"preferences.json.set-aside-20260102T000000Z-2", "{broken 5"},
        {"preferences.json.set-aside-20260102T000000Z-3", "{broken 6"},
    };
    std::map<std::string, std::string> copies;
    // The extra "2" matches only names with a timestamp, which leaves "set-aside-notes" out.
    for (const std::string& name : filesIn(folder(), kCopyPrefix + std::string("2"))) {
        copies[name] = readFile(folder() / name);
    }
    EXPECT_EQ(copies, expected);
    EXPECT_EQ(readFile(folder() / "preferences.json.set-aside-notes"), "mine");
    EXPECT_EQ(readFile(folder() / "preferences.json.bak"), "mine too");
    EXPECT_LOGGED("oldest set-aside copy removed");
}

TEST_F(FilePreferencesStoreTest, CopyJustMadeIsKeptEvenWhenOlderCopiesLookNewer) {
    // Copies made while the clock was years ahead.
    for (const char* suffix : {"", "-1", "-2", "-3", "-4"}) {
        // Five copies with a later timestamp already fill the kept count.
        writeFile(folder() / (std::string(kCopyPrefix) + "20300101T000000Z" + suffix), "later");
    }
    writeFile(file(), "{broken");
    // The new copy is kept even though its timestamp sorts oldest. The later copy without a suffix
    // is removed instead, so five remain.
    open();

    EXPECT_EQ(readFile(folder() / kFirstCopy), "{broken");
    EXPECT_EQ(filesIn(folder(), kCopyPrefix).size(), FilePreferencesStore::kKeptCopies);
    EXPECT_FALSE(fs::exists(folder() / (std::string(kCopyPrefix) + "20300101T000000Z")));
}

// ---- Files that cannot be read

struct UnreadableCase {
    const char* name;
    bool needsPermissions;
    // Creates the unreadable thing at the preferences path.
    std::function<void(const fs::path& file)> make;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadableFileTest : public FilePreferencesStoreTest,
                           public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFileTest, IsLeftAsItIsAndNeverWrittenOver) {
    const UnreadableCase& c = GetParam();
    if (c.needsPermissions && ::geteuid() == 0) {
        GTEST_SKIP() << "root ignores file permissions";
    }
    fs::create_directories(folder());
    c.make(file());
    // symlink_status, so a link loop is recorded as a symlink instead of being followed.
    const fs::file_type type = fs::symlink_status(file()).type();
    auto store = open();

    EXPECT_FALSE(store->contains("a"));
    store->setInt("a", 7);
    // The store will not write over a file it could not read; the value stays in memory only.
    EXPECT_FALSE(store->synchronize());
    EXPECT_EQ(store->intValue("a"), 7);
    EXPECT_EQ(fs::symlink_status(file()).type(), type);
    // Unlike a corrupt file, an unreadable one is not set aside.
    EXPECT_TRUE(filesIn(folder(), kCopyPrefix).empty());
    EXPECT_LOGGED("file left alone");
    // For the permission case, read access is given back to check that the original text survived.
    if (type == fs::file_type::regular) {
        fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(readFile(file()), R"({"a": 1})");
    }

    // Once the user has taken it away, the values in memory reach the disk.
    fs::remove(file());
    // With the path free, synchronize writes the values kept in memory.
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(open()->intValue("a"), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableFileTest,
    ::testing::Values(UnreadableCase{"NoReadPermission", true,
                                     [](const fs::path& file) {
                                         writeFile(file, R"({"a": 1})");
                                         fs::permissions(file, fs::perms::none);
                                     }},
                      UnreadableCase{"Directory", false,
                                     [](const fs::path& file) { fs::create_directory(file); }},
                      UnreadableCase{
                          "Fifo", false,
                          [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
                      UnreadableCase{"LinkLoop", false,
                                     [](const fs::path& file) {
                                         // "loop" and preferences.json point at each other, so
                                         // resolving the path fails with ELOOP.
                                         fs::create_symlink("preferences.json",
                                                            file.parent_path() / "loop");
                                         fs::create_symlink("loop", file);
                                     }}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Symbolic links

// Dotfile managers keep the real file elsewhere and link to it from the config folder.
struct LinkCase {
    const char* name;
    // Links the config folder's file to a file in `dotfiles`; returns the file linked to.
    std::function<fs::path(const fs::path& configFolder, const fs::path& dotfiles)> link;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkedFileTest : public FilePreferencesStoreTest,
                       public ::testing::WithParamInterface<LinkCase> {
  protected:
    fs::path dotfiles() const { return temp_.path() / "dotfiles"; }
};

TEST_P(LinkedFileTest, WritesReplaceTheFileLinkedToAndKeepTheLink) {
    fs::create_directories(folder());
    writeFile(dotfiles() / "preferences.json", R"({"theme": "dark"})");
    // The case returns the final file linked to; whether it exists decides the expectations for
    // the dangling case.
    const fs::path target = GetParam().link(folder(), dotfiles());
    const bool targetExisted = fs::exists(target);
    // The link's own text, kept to show that writing left the link untouched.
    const fs::path linkText = fs::read_symlink(file());
    const auto configEntries = folderEntries();
    auto store = open();
    EXPECT_EQ(store->stringValue("theme"),
              targetExisted ? std::optional<std::string>("dark") : std::nullopt);

    store->setInt("a", 1);
    ASSERT_TRUE(store->synchronize());

    // After the write the config path is still the same link, the config folder holds the same
    // entries, and the target is a regular file.
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(fs::read_symlink(file()), linkText);
    EXPECT_EQ(folderEntries(), configEntries);
    EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular);
    // Staged in the target's own folder, so the rename over it is atomic; nothing is left.
    EXPECT_TRUE(filesIn(target.parent_path(), target.filename().string() + ".tmp-").empty());
    auto reloaded = open();
    EXPECT_EQ(reloaded->intValue("a"), 1);
    EXPECT_EQ(reloaded->stringValue("theme"),
              targetExisted ? std::optional<std::string>("dark") : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LinkedFileTest,
    ::testing::Values(
        LinkCase{"Absolute",
                 [](const fs::path& config, const fs::path& dotfiles) {
                     fs::create_symlink(dotfiles / "preferences.json", config / "preferences.json");
                     return dotfiles / "preferences.json";
                 }},
        LinkCase{"Relative",
                 [](const fs::path& config, const fs::path& dotfiles) {
                     // Resolved from the config folder, so it leads to the dotfiles folder beside
                     // it.
                     fs::create_symlink("../dotfiles/preferences.json",
                                        config / "preferences.json");
                     return dotfiles / "preferences.json";
                 }},
        // Config link -> relative link beside it -> absolute link -> relative link -> file.
        LinkCase{"Chain",
                 [](const fs::path& config, const fs::path& dotfiles) {
                     fs::create_directories(dotfiles / "current");
                     fs::create_symlink("../preferences.json", dotfiles / "current" / "prefs");
                     // An absolute link to dotfiles/current/prefs, which is itself a relative link
                     // to dotfiles/preferences.json.
                     fs::create_symlink(dotfiles / "current" / "prefs", config / "alias.json");
                     fs::create_symlink("alias.json", config / "preferences.json");
                     return dotfiles / "preferences.json";
                 }},
        // Like a shell redirection, the write creates the file the link points to.
        LinkCase{"Dangling",
                 [](const fs::path& config, const fs::path& dotfiles) {
                     // The target does not exist yet, so the store starts empty and the write
                     // creates new.json.
                     fs::create_symlink("../dotfiles/new.json", config / "preferences.json");
                     return dotfiles / "new.json";
                 }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LinkedFileTest, LinkIntoAMissingFolderMakesNoFolderAndKeepsTheValues) {
    fs::create_directories(folder());
    // The link leads into a folder that does not exist; the store will not create it, so the write
    // fails.
    fs::create_symlink("../elsewhere/preferences.json", file());
    auto store = open();

    store->setInt("a", 1);
    EXPECT_FALSE(store->synchronize());
    EXPECT_EQ(store->intValue("a"), 1);
    EXPECT_FALSE(fs::exists(temp_.path() / "elsewhere"));
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_LOGGED("the folder the link leads to is missing");
}

TEST_F(LinkedFileTest, CorruptFileLinkedToIsSetAsideBesideItAndTheLinkStays) {
    fs::create_directories(folder());
    writeFile(dotfiles() / "preferences.json", "{hand-edited");
    fs::create_symlink(dotfiles() / "preferences.json", file());
    auto store = open();

    // The copy is made beside the target, in its folder and under its name, not beside the link.
    EXPECT_EQ(readFile(dotfiles() / kFirstCopy), "{hand-edited");
    EXPECT_TRUE(fs::is_symlink(file()));
    store->setInt("a", 1);
    EXPECT_TRUE(store->synchronize());
    // The config folder still holds only the link.
    EXPECT_EQ(folderEntries(), std::set<std::string>{"preferences.json"});
    EXPECT_EQ(entriesOf(dotfiles()), (std::set<std::string>{"preferences.json", kFirstCopy}));
    EXPECT_EQ(open()->intValue("a"), 1);
}

// ---- Refused writes

// Ways to make the disk refuse a write, including ones that hold when running as root.
struct Blocker {
    const char* name;
    bool needsPermissions;
    // Makes the disk refuse the write; the paired unblock undoes it.
    std::function<void(const fs::path& folder, const fs::path& file)> block;
    std::function<void(const fs::path& folder, const fs::path& file)> unblock;
};

void PrintTo(const Blocker& blocker, std::ostream* out) {
    *out << blocker.name;
}

// Two ways to retry: synchronize, or setting the same value again, which must still write because
// the file lacks it.
enum class Retry { kSynchronize, kUnchangedWrite };

void PrintTo(Retry retry, std::ostream* out) {
    *out << (retry == Retry::kSynchronize ? "retried by synchronize" : "retried by a write");
}

class RefusedWriteTest : public FilePreferencesStoreTest,
                         public ::testing::WithParamInterface<std::tuple<Blocker, Retry>> {};

TEST_P(RefusedWriteTest, KeepsTheValueAndRetriesUntilTheDiskAccepts) {
    const auto& [blocker, retry] = GetParam();
    if (blocker.needsPermissions && ::geteuid() == 0) {
        GTEST_SKIP() << "root ignores file permissions";
    }
    auto store = open();
    // Written while the disk accepts writes, so the file exists and the reload must still find
    // this value.
    store->setInt("before", 1);
    int notifications = 0;
    auto token = center_.addObserver(kDefaultsDidChangeNotification,
                                     [&](const Notification&) { ++notifications; });

    blocker.block(folder(), file());
    store->setInt("a", 7);
    // A refused write is still announced.
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(store->synchronize());
    // Unblocked before the checks, so the retry below runs against a working disk.
    blocker.unblock(folder(), file());
    EXPECT_EQ(store->intValue("a"), 7);
    EXPECT_LOGGED("write failed; the values stay in memory");

    if (retry == Retry::kSynchronize) {
        // The retry writes both values, since the file written before the block holds only
        // "before".
        EXPECT_TRUE(store->synchronize());
    } else {
        store->setInt("a", 7);  // unchanged in memory, but the file still lacks it
    }

    // Failed attempts leave no temp files behind.
    EXPECT_EQ(folderEntries(), std::set<std::string>{"preferences.json"});
    auto reloaded = open();
    EXPECT_EQ(reloaded->intValue("a"), 7);
    EXPECT_EQ(reloaded->intValue("before"), 1);
    // Nothing is left pending, so synchronize succeeds.
    EXPECT_TRUE(store->synchronize());
}

// Stands in for a full disk: writing the file's contents fails, as writing past the end of
// the free space does, and it works as root too.
rlimit gFileSizeLimit{};

void limitFileSize() {
    std::signal(SIGXFSZ, SIG_IGN);  // the failing write returns EFBIG instead
    ::getrlimit(RLIMIT_FSIZE, &gFileSizeLimit);
    rlimit tiny = gFileSizeLimit;
    // Only the soft limit is lowered, to 4 bytes. The document holding "before" and "a" is longer
    // than that, so its write fails. The hard limit stays, which lets the process raise the soft
    // limit back.
    tiny.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
}

void restoreFileSize() {
    ::setrlimit(RLIMIT_FSIZE, &gFileSizeLimit);
    std::signal(SIGXFSZ, SIG_DFL);
}

const Blocker kBlockers[] = {
    {"DirectoryInPlaceOfTheFile", false,
     [](const fs::path&, const fs::path& file) {
         // Swaps the file for a directory of the same name.
         fs::remove(file);
         fs::create_directory(file);
     },
     [](const fs::path&, const fs::path& file) { fs::remove(file); }},
    {"FileInPlaceOfTheFolder", false,
     [](const fs::path& folder, const fs::path&) {
         // Swaps the folder for a plain file, so neither the folder nor the file inside it can be
         // created.
         fs::remove_all(folder);
         // The temporary stream writes "x" and closes at the end of the statement.
         std::ofstream(folder) << "x";
     },
     [](const fs::path& folder, const fs::path&) { fs::remove(folder); }},
    {"ReadOnlyFolder", true,
     [](const fs::path& folder, const fs::path&) {
         // Owner read and execute only: the folder can be listed but nothing can be created or
         // renamed in it.
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
     },
     [](const fs::path& folder, const fs::path&) {
         fs::permissions(folder, fs::perms::owner_all);
     }},
    {"FileSizeLimit", false, [](const fs::path&, const fs::path&) { limitFileSize(); },
     [](const fs::path&, const fs::path&) { restoreFileSize(); }},
};

// Every blocker is combined with both ways of retrying, making eight tests.
INSTANTIATE_TEST_SUITE_P(Blockers, RefusedWriteTest,
                         ::testing::Combine(::testing::ValuesIn(kBlockers),
                                            ::testing::Values(Retry::kSynchronize,
                                                              Retry::kUnchangedWrite)),
                         [](const auto& p) {
                             // The names read like ReadOnlyFolder_RetriedBySynchronize.
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) == Retry::kSynchronize
                                         ? "_RetriedBySynchronize"
                                         : "_RetriedByUnchangedWrite");
                         });

}  // namespace
}  // namespace tovalo
