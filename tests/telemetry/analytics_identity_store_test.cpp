/*
 * Checks that the analytics identity store keeps its anonymous id, distinct id and super
 * properties across store instances through a DocumentFile, and keeps them in memory only when
 * there is no file or the file refuses writes. A scripted disk in memory plays the file's part and
 * counts writes and leftover sweeps, while a table codec turns each encoded Value into an index so
 * documents round-trip without a real text format. The fixture shares one DiskState and one codec
 * between every store it opens, so a reopened store reads back what an earlier one wrote.
 */
#include "telemetry/analytics_identity_store.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tovalo {
namespace {

// Values stand for their text by number, so the store's documents can be inspected as Values.
class TableCodec final : public ValueTextCodec {
  public:
    // Each call appends the value and returns its position as "#n": the first value encoded
    // becomes "#0", the second "#1". Equal values are appended again, so the table only grows.
    std::string encode(const Value& value) const override {
        values_.push_back(value);
        return "#" + std::to_string(values_.size() - 1);
    }
    std::optional<Value> decode(std::string_view text) const override {
        if (text.starts_with("#")) {
            // The digits after '#' index the table; "#1" with two values stored yields the second,
            // while "#5" or text without '#' gives nullopt, which the store sees as an unreadable
            // document.
            const auto index = std::stoul(std::string(text.substr(1)));
            if (index < values_.size()) {
                return values_[index];
            }
        }
        return std::nullopt;
    }

  private:
    // Mutable because encode and decode are const members of the codec interface yet must record
    // and look up values.
    mutable std::vector<Value> values_;
};

struct DiskState {
    std::optional<std::string> contents;
    bool refusesWrites = false;
    int writes = 0;
    int leftoverSweeps = 0;
};

class ScriptedDocument final : public DocumentFile {
  public:
    explicit ScriptedDocument(DiskState& disk) : disk_(disk) {}
    std::optional<std::string> read(std::size_t) override { return disk_.contents; }
    bool replace(std::string_view contents) override {
        // Counted before the refusal check, so a test sees every attempted write, including
        // refused ones.
        ++disk_.writes;
        if (disk_.refusesWrites) {
            return false;
        }
        // Stored without the line break the store ends its document with.
        disk_.contents = std::string(contents.substr(0, contents.find('\n')));
        return true;
    }
    // Only counts the calls, so a test can tell how often the store asked for a sweep.
    void removeLeftovers() override { ++disk_.leftoverSweeps; }

  private:
    DiskState& disk_;
};

class AnalyticsIdentityStoreTest : public ::testing::Test {
  protected:
    AnalyticsIdentityStore open(bool withFile = true) {
        // With withFile false the store gets a null file and has nowhere to persist.
        return AnalyticsIdentityStore(withFile ? std::make_unique<ScriptedDocument>(disk) : nullptr,
                                      codec);
    }

    DiskState disk;
    // Shared by every store the fixture opens, so a reopened store can decode the "#n" indices an
    // earlier store wrote.
    std::shared_ptr<TableCodec> codec = std::make_shared<TableCodec>();
};

TEST_F(AnalyticsIdentityStoreTest, AnIdentityOutlivesTheRunAndAnUnchangedOneIsNotRewritten) {
    std::string anonymous;
    {
        auto store = open();
        store.load(std::nullopt);
        anonymous = store.anonymousId();
        store.identify("user-7");
        store.setSuperProperties({{"plan", Value(std::string("pro"))}});
        EXPECT_TRUE(store.isPersistent());
    }
    ASSERT_TRUE(anonymous.starts_with("$device:"));
    // Writes made by the first store; reopening with an unchanged identity must add none.
    const int writes = disk.writes;

    auto reopened = open();
    reopened.load(std::nullopt);
    EXPECT_EQ(reopened.anonymousId(), anonymous);
    EXPECT_EQ(reopened.distinctId(), "user-7");
    EXPECT_EQ(reopened.superProperties(), (ValueMap{{"plan", Value(std::string("pro"))}}));
    EXPECT_TRUE(reopened.isPersistent());
    EXPECT_EQ(disk.writes, writes);
    // One sweep across both stores' loads.
    EXPECT_EQ(disk.leftoverSweeps, 1);
}

TEST_F(AnalyticsIdentityStoreTest, WithoutAWritableFileTheIdentityLivesInMemory) {
    const struct {
        const char* name;
        bool withFile;
        bool refusesWrites;
        std::optional<std::string> contents;
    } cases[] = {
        {"no file", false, false, std::nullopt},
        {"the disk refuses writes", true, true, std::nullopt},
        {"a corrupt file the disk will not replace", true, true, "not a document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh disk: its contents, whether writes are refused, and zero
        // counts.
        disk = DiskState{c.contents, c.refusesWrites, 0, 0};
        auto store = open(c.withFile);
        store.load(std::string("seed-1"));
        // The seed passed to load appears after the "$device:" prefix when no stored identity is
        // read.
        EXPECT_EQ(store.anonymousId(), "$device:seed-1");
        store.identify("user-7");
        EXPECT_EQ(store.distinctId(), "user-7");
        EXPECT_FALSE(store.isPersistent());
        // Nothing reached the disk: with no file the contents stay nullopt, and a refused write
        // leaves the corrupt text as it was.
        EXPECT_EQ(disk.contents, c.contents);
    }
}

}  // namespace
}  // namespace tovalo
