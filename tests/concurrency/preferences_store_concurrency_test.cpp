/*
 * Checks that one file-backed preferences store stays consistent when four writer threads and two
 * reader threads use it at once, once on a plain file and once on a symlinked one. Writers raise
 * their own keys through each round value while readers check every value they see and keep
 * calling synchronize, so flushes race with writes. Joining all threads, then reloading the file
 * into a second store, shows whether the final values and the change notifications all arrived.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/notification_center.h"
#include "platform/posix/file_preferences_store.h"

namespace tovalo {
namespace {

namespace fs = std::filesystem;

constexpr int kWriters = 4;
constexpr int kKeysPerWriter = 8;
constexpr int kRounds = 3;

// A fresh temporary directory, removed with everything in it.
struct TemporaryDirectory {
    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "tovalo-prefs-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place; on failure path stays empty, which
        // the test asserts before using it.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

std::string keyFor(int writer, int key) {
    return "writer" + std::to_string(writer) + ".key" + std::to_string(key);
}

enum class FileKind { kPlain, kLinked };

class PreferencesStoreConcurrencyTest : public ::testing::TestWithParam<FileKind> {};

// Writers each own their keys and raise every value through 0..kRounds-1 while readers
// watch; a fresh store on the same file must then see every last value. A linked file is
// written through to where it points, and the link survives every write.
TEST_P(PreferencesStoreConcurrencyTest, ConcurrentWritesAndReadsAllReachTheFile) {
    const TemporaryDirectory root;
    ASSERT_FALSE(root.path.empty());
    const std::string file = (root.path / "tovalo" / "preferences.json").string();
    const fs::path dotfiles = root.path / "dotfiles";
    if (GetParam() == FileKind::kLinked) {
        fs::create_directories(root.path / "tovalo");
        fs::create_directories(dotfiles);
        // The relative target resolves from root/tovalo to root/dotfiles/preferences.json, which
        // does not exist yet, so the store's first write creates it through the link.
        fs::create_symlink("../dotfiles/preferences.json", file);
    }

    ManualClock clock;
    NotificationCenter center;
    std::atomic<int> notifications{0};
    auto token = center.addObserver(kDefaultsDidChangeNotification,
                                    [&](const Notification&) { ++notifications; });
    FilePreferencesStore store(file, &center, clock);

    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value because the loop variable changes before the thread runs.
        threads.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                for (int k = 0; k < kKeysPerWriter; ++k) {
                    store.setInt(keyFor(w, k), round);
                }
            }
            --writersLeft;
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            // Readers stop only once every writer has finished, so they overlap the whole write
            // phase.
            while (writersLeft.load() > 0) {
                for (int w = 0; w < kWriters; ++w) {
                    for (int k = 0; k < kKeysPerWriter; ++k) {
                        const auto value = store.object(keyFor(w, k));
                        // Absent until the first write; then one of the values written.
                        const auto number = value ? value->asInt() : 0;
                        if (!number || *number < 0 || *number >= kRounds) {
                            ++badReads;
                        }
                    }
                }
                store.synchronize();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(badReads.load(), 0);
    // Every write changes its key's value, so this expects one notification per setInt: 4 writers
    // × 8 keys × 3 rounds = 96.
    EXPECT_EQ(notifications.load(), kWriters * kKeysPerWriter * kRounds);
    EXPECT_TRUE(store.synchronize());
    // No notification center, and a new store has only the file to read from, so it sees exactly
    // what reached disk.
    FilePreferencesStore reloaded(file, nullptr, clock);
    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < kKeysPerWriter; ++k) {
            // The last round is kRounds - 1 = 2.
            EXPECT_EQ(reloaded.intValue(keyFor(w, k)), kRounds - 1) << keyFor(w, k);
        }
    }
    if (GetParam() == FileKind::kLinked) {
        EXPECT_TRUE(fs::is_symlink(file));
        // Exactly one entry means any temporary file used for a write was renamed or removed in
        // the link's target directory.
        const auto entries = std::distance(fs::directory_iterator(dotfiles), {});
        EXPECT_EQ(entries, 1);  // the file itself, no temporaries
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PreferencesStoreConcurrencyTest,
                         ::testing::Values(FileKind::kPlain, FileKind::kLinked), [](const auto& p) {
                             return p.param == FileKind::kPlain ? std::string("Plain")
                                                                : std::string("Linked");
                         });

}  // namespace
}  // namespace tovalo
