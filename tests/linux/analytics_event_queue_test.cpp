/*
 * Tests the queue that makeAnalyticsJournal builds over a single journal file. Each test opens the
 * queue at a path in its own temporary directory, and load() replays the file before anything else
 * happens. append() gives each JSON record a rising sequence number, peek(n) reads the oldest n
 * records, and removeThrough(seq) deletes records up to that sequence. Most tests reset the queue
 * and open it again, so their checks read back what reached the disk. Other tests damage or
 * truncate the file between opens, or block its directory, and then check what survives and that
 * later appends still read back.
 */
#include <gtest/gtest.h>

#include <functional>

#include "analytics_test_support.h"
#include "platform/linux/analytics_journal.h"

namespace tovalo {
namespace {

using namespace analytics_testing;

// A small, distinct JSON record, so a mismatch in order, a loss or a duplicate shows up as a
// different number.
std::string record(int n) {
    return "{\"n\":" + std::to_string(n) + "}";
}

// peek(size()) returns every record, oldest first, so this is the whole queue in order.
std::vector<std::string> contents(const AnalyticsEventQueue& queue) {
    std::vector<std::string> jsons;
    for (const auto& r : queue.peek(queue.size())) {
        jsons.push_back(r.json);
    }
    return jsons;
}

std::vector<std::string> records(int from, int to) {
    std::vector<std::string> jsons;
    for (int n = from; n <= to; ++n) {
        jsons.push_back(record(n));
    }
    return jsons;
}

class AnalyticsEventQueueTest : public ::testing::Test {
  protected:
    // Every open calls load(), so the journal is replayed before the test reads or appends. The
    // capacity bound applies to that replay too.
    std::unique_ptr<AnalyticsEventQueue> open(std::size_t capacity = 100) {
        auto queue = makeAnalyticsJournal(path, capacity);
        queue->load();
        return queue;
    }

    TempDir dir;
    // The journal sits under a state/ subdirectory, one level below the temporary directory.
    std::string path = dir.file("state/events.journal");
};

TEST_F(AnalyticsEventQueueTest, RecordsSurviveAReopenInOrder) {
    {
        auto queue = open();
        for (int n = 1; n <= 3; ++n) {
            queue->append(record(n));
        }
        // Flushes the appends to disk before the test checks that the queue is backed by a file.
        queue->sync();
        EXPECT_TRUE(queue->isPersistent());
    }
    auto reopened = open();
    EXPECT_EQ(contents(*reopened), records(1, 3));
}

TEST_F(AnalyticsEventQueueTest, RemovedRecordsStayRemovedAndSequencesKeepIncreasing) {
    std::uint64_t secondSequence = 0;
    {
        auto queue = open();
        for (int n = 1; n <= 4; ++n) {
            queue->append(record(n));
        }
        // This is the sequence of record 2, so removeThrough drops records 1 and 2 and keeps 3 and
        // 4.
        secondSequence = queue->peek(2).back().sequence;
        queue->removeThrough(secondSequence);
        EXPECT_EQ(contents(*queue), records(3, 4));
    }
    auto reopened = open();
    EXPECT_EQ(contents(*reopened), records(3, 4));
    reopened->append(record(5));
    // After a reopen, new sequences continue above the records already stored.
    EXPECT_GT(reopened->peek(3).back().sequence, reopened->peek(2).back().sequence);
    // No sequence from before the removal is reused, even though records 1 and 2 are gone from the
    // file.
    EXPECT_GT(reopened->peek(1).front().sequence, secondSequence);

    reopened->removeThrough(reopened->peek(3).back().sequence);
    EXPECT_TRUE(reopened->empty());
    EXPECT_EQ(fs::file_size(path), 0U) << "an empty queue leaves an empty journal";
}

TEST_F(AnalyticsEventQueueTest, DropsTheOldestBeyondTheCapacity) {
    {
        auto queue = open(3);
        for (int n = 1; n <= 5; ++n) {
            queue->append(record(n));
        }
        EXPECT_EQ(contents(*queue), records(3, 5));
        EXPECT_EQ(queue->droppedCount(), 2U);
    }
    EXPECT_EQ(contents(*open(3)), records(3, 5));
    // Three records are stored, but a bound of 2 keeps only the newest two when the file is
    // replayed.
    EXPECT_EQ(contents(*open(2)), records(4, 5)) << "a smaller bound applies to the replay";
}

// Each damage function receives the second line with its newline and returns the text that
// replaces it.
struct DamageCase {
    const char* name;
    std::function<std::string(const std::string& secondLine)> damage;
};

TEST_F(AnalyticsEventQueueTest, SkipsDamagedLinesAndKeepsTheRest) {
    const DamageCase cases[] = {
        {"checksum mismatch",
         [](std::string line) {
             // The line ends with {"n":2} and a newline, so size()-3 is the digit 2. Changing it
             // to 7 still leaves valid JSON, so only the checksum mismatch can reject the line.
             line[line.size() - 3] = '7';  // inside the JSON of {"n":2}
             return line;
         }},
        {"garbage",
         [](const std::string&) { return std::string("\x01\xFFgarbage") + '\0' + " R 2 {}\n"; }},
        {"overlong line",
         [](const std::string&) { return std::string(2 * 1024 * 1024, 'x') + "\n"; }},
        {"empty line", [](const std::string&) { return std::string("\n"); }},
        {"record lacking its JSON", [](std::string line) { return line.substr(0, 12) + "\n"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh journal, so the damage from earlier cases cannot carry
        // over.
        fs::remove(path);
        {
            auto queue = open();
            for (int n = 1; n <= 3; ++n) {
                queue->append(record(n));
            }
        }
        std::istringstream lines(readFile(path));
        std::string first, second, third;
        std::getline(lines, first);
        std::getline(lines, second);
        std::getline(lines, third);
        // Records 1 and 3 stay intact on either side of the damaged text. The case lambdas end it
        // with a newline.
        writeFile(path, first + "\n" + c.damage(second + "\n") + third + "\n");

        auto queue = open();
        EXPECT_EQ(contents(*queue), (std::vector<std::string>{record(1), record(3)}));
        queue->append(record(4));
        queue.reset();
        // Record 4 reads back after record 3. So the append did not land on a line that the damage
        // left broken.
        EXPECT_EQ(contents(*open()), (std::vector<std::string>{record(1), record(3), record(4)}))
            << "the damaged journal was rewritten whole";
    }
}

TEST_F(AnalyticsEventQueueTest, ATornLastLineIsDroppedAndLaterAppendsStayReadable) {
    {
        auto queue = open();
        queue->append(record(1));
        queue->append(record(2));
    }
    const std::string text = readFile(path);
    // Removing the last four bytes cuts into record 2's JSON, not only its newline, so record 2 is
    // lost.
    writeFile(path, text.substr(0, text.size() - 4));  // the crash cut the second line

    auto queue = open();
    EXPECT_EQ(contents(*queue), records(1, 1));
    queue->append(record(3));
    queue.reset();
    EXPECT_EQ(contents(*open()), (std::vector<std::string>{record(1), record(3)}));
}

// A write cut short at any byte loses only the record it was writing: every record before it
// stays, so does one that lacks only its newline, and the journal is whole again for later
// appends.
TEST_F(AnalyticsEventQueueTest, ACutAnywhereLosesOnlyTheRecordBeingWritten) {
    {
        auto queue = open();
        for (int n = 1; n <= 3; ++n) {
            queue->append(record(n));
        }
    }
    const std::string whole = readFile(path);
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        writeFile(path, whole.substr(0, cut));
        // Records whose line, newline aside, lies within the cut.
        std::vector<std::string> expected;
        std::size_t lineEnd = 0;
        // lineEnd is the index of the n-th newline. Record n counts when that index is at most
        // cut, so a line missing only its newline still counts. For example, if the first newline
        // is at index 7, a cut of 7 keeps record 1 and a cut of 6 does not. When find returns
        // npos, the loop ends.
        for (int n = 1; (lineEnd = whole.find('\n', lineEnd)) <= cut; ++n, ++lineEnd) {
            expected.push_back(record(n));
        }
        auto queue = open();
        EXPECT_EQ(contents(*queue), expected);
        // Appending after a cut mid-line must still give a readable record 9, wherever the cut
        // fell.
        queue->append(record(9));
        queue.reset();
        expected.push_back(record(9));
        EXPECT_EQ(contents(*open()), expected);
    }
}

// Each payload is 210 bytes, and 2000 of them are appended in total, more than 400 KB of JSON.
// Only two stay live, so the file can stay under 200 KiB only if removed records are compacted
// away.
TEST_F(AnalyticsEventQueueTest, CompactsSoTheJournalStaysNearTheLiveSize) {
    auto queue = open(1000);
    const std::string payload = "{\"pad\":\"" + std::string(200, 'p') + "\"}";
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 10; ++i) {
            queue->append(payload);
        }
        // Deliver all but the newest two, as uploads do.
        queue->removeThrough(queue->peek(queue->size() - 2).back().sequence);
    }
    EXPECT_EQ(queue->size(), 2U);
    EXPECT_LT(fs::file_size(path), 200U * 1024U);
    queue.reset();
    EXPECT_EQ(open(1000)->size(), 2U);
}

TEST_F(AnalyticsEventQueueTest, KeepsRecordsInMemoryWhileTheDiskRefusesAndWritesThemLater) {
    // A regular file where the folder should be: refused even for root.
    const fs::path blocker = dir.path() / "blocked";
    writeFile(blocker, "not a folder");
    const std::string blockedPath = (blocker / "events.journal").string();

    auto queue = makeAnalyticsJournal(blockedPath, 100);
    queue->load();
    queue->append(record(1));
    queue->append(record(2));
    EXPECT_FALSE(queue->isPersistent());
    EXPECT_EQ(contents(*queue), records(1, 2));

    // Once the blocker is removed, the next append can create the directory. Records 1 and 2, held
    // only in memory until now, are written along with record 3.
    fs::remove(blocker);
    queue->append(record(3));
    EXPECT_TRUE(queue->isPersistent());

    auto reopened = makeAnalyticsJournal(blockedPath, 100);
    reopened->load();
    EXPECT_EQ(contents(*reopened), records(1, 3));
}

}  // namespace
}  // namespace tovalo
