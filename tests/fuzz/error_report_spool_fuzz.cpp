// The error-report spool as a later run finds it: a folder of files whose names and contents
// are anything a crash, another program or the user left there. The spool takes what it can
// and keeps its limits; a report added afterwards is stored as the newest and reads back whole;
// every report read is turned into its upload form or refused as corrupt, never anything else.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/linux/error_report_envelope_json.h"
#include "platform/posix/value_json.h"
#include "platform/spool_directory.h"
#include "telemetry/error_report_spool.h"

namespace {

using tovalo::SpoolDirectory;

// The folder in memory; writes fail while `writable` is false.
class MemorySpoolDirectory final : public SpoolDirectory {
  public:
    // One file of the folder. List reports the link and regular flags, and read refuses a file
    // that is not regular; by default a file is regular and not a link.
    struct Stored {
        std::string contents;
        bool isLink = false;
        bool isRegular = true;
    };

    // Keyed by name, so list returns the files in name order.
    std::map<std::string, Stored> files;
    // While false, create, stage and link fail, but remove still works.
    bool writable = true;

    const std::string& path() const override { return path_; }
    bool create() override { return writable; }

    std::vector<File> list() override {
        std::vector<File> listed;
        for (const auto& [name, file] : files) {
            listed.push_back(File{name, file.isLink, file.isRegular, file.contents.size()});
        }
        return listed;
    }

    // Each call adds one to the counter, so every staged file gets its own name. The returned
    // Staged deletes that temporary name when it is destroyed, so only a copy made by link
    // outlasts it.
    std::unique_ptr<StagedFile> stage(const std::string& temporaryPrefix,
                                      std::string_view contents) override {
        if (!writable) {
            return nullptr;
        }
        std::string name = temporaryPrefix + std::to_string(++staged_);
        files[name] = Stored{std::string(contents)};
        return std::make_unique<Staged>(*this, std::move(name));
    }

    // A taken name is never overwritten. Linking copies the contents, so the source can then be
    // removed and the target still stays.
    LinkResult link(const std::string& from, const std::string& to) override {
        const auto source = files.find(from);
        if (!writable || source == files.end()) {
            return LinkResult::failed;
        }
        if (files.contains(to)) {
            return LinkResult::nameTaken;
        }
        files[to] = source->second;
        return LinkResult::linked;
    }

    void remove(const std::string& name) override { files.erase(name); }
    void sync() override {}

    // For example, with maxBytes 5 a 6-byte file reads as nullopt, as do a missing file and a file
    // that is not regular.
    std::optional<std::string> read(const std::string& name, std::size_t maxBytes) override {
        const auto it = files.find(name);
        if (it == files.end() || !it->second.isRegular || it->second.contents.size() > maxBytes) {
            return std::nullopt;
        }
        return it->second.contents;
    }

  private:
    class Staged final : public StagedFile {
      public:
        Staged(MemorySpoolDirectory& directory, std::string name)
            : directory_(directory), name_(std::move(name)) {}
        // A staged file that was never linked disappears here. One that was linked survives under
        // its new name.
        ~Staged() override { directory_.remove(name_); }
        Staged(const Staged&) = delete;
        Staged& operator=(const Staged&) = delete;
        LinkResult linkTo(const std::string& name) override { return directory_.link(name_, name); }

      private:
        MemorySpoolDirectory& directory_;
        std::string name_;
    };

    std::string path_ = "/spool";
    int staged_ = 0;
};

// Only an envelope that was actually built is checked; a refused report needs nothing more.
void checkEnvelope(std::string_view stored) {
    const auto envelope = tovalo::makeErrorReportEnvelope(
        stored, "https://0123456789abcdef0123456789abcdef@h/1", tovalo::WallTime{});
    if (envelope) {
        tovalo::fuzz::check(!envelope->eventId.empty(), "an envelope names its event");
        // The body's first line is the envelope header, JSON naming the same event.
        const auto header = tovalo::parseJsonValue(
            std::string_view(envelope->body).substr(0, envelope->body.find('\n')), 8);
        // The event_id check fails if the header line is not JSON.
        const tovalo::Value* eventId = header ? header->find("event_id") : nullptr;
        tovalo::fuzz::check(eventId && eventId->asString() == envelope->eventId,
                            "the envelope header names the event");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovalo::fuzz::FuzzInput input(data, size);
    tovalo::ErrorReportSpool::Limits limits;
    // Every limit is at least 1. For input byte 255, maxReports is 1 + 255 % 8 = 8, maxTotalBytes
    // is 1 + 255 * 8 = 2041 and maxReportBytes is 1 + 255 * 4 = 1021.
    limits.maxReports = 1 + input.byte() % 8;
    limits.maxTotalBytes = 1 + std::size_t{input.byte()} * 8;
    limits.maxReportBytes = 1 + std::size_t{input.byte()} * 4;
    // Bit 0 makes the folder refuse writes, and bit 1 empties the spool at the end.
    const std::uint8_t flags = input.byte();

    auto directory = std::make_shared<MemorySpoolDirectory>();
    // Up to seven files are written directly into the map. Bit 0 of kind marks a link, and a set
    // bit 1 marks a file that is not regular.
    const int fileCount = input.byte() % 8;
    for (int i = 0; i < fileCount; ++i) {
        const std::string name(input.field());
        const std::uint8_t kind = input.byte();
        directory->files[name] = MemorySpoolDirectory::Stored{std::string(input.field()),
                                                              (kind & 1) != 0, (kind & 2) == 0};
    }
    // This is set only after the files are seeded, because the seeding writes to the map directly
    // and would not be stopped by it anyway.
    directory->writable = (flags & 1) == 0;

    tovalo::ErrorReportSpool spool(directory, limits);
    // Every listing must be in ascending sequence and within both the report limit and the byte
    // limit.
    const auto checkLimits = [&] {
        const auto entries = spool.list();
        std::size_t total = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            total += entries[i].size;
            tovalo::fuzz::check(i == 0 || entries[i - 1].sequence < entries[i].sequence,
                                "reports in order of age");
        }
        tovalo::fuzz::check(entries.size() <= limits.maxReports, "within the report limit");
        tovalo::fuzz::check(total <= limits.maxTotalBytes, "within the byte limit");
        return entries;
    };

    // Each report the spool will read from what it found must fit maxReportBytes and then either
    // become an envelope or be refused.
    for (const auto& entry : checkLimits()) {
        if (const auto contents = spool.read(entry)) {
            tovalo::fuzz::check(contents->size() <= limits.maxReportBytes,
                                "no report read beyond its size limit");
            checkEnvelope(*contents);
        }
    }

    const std::string report(input.field());
    if (!report.empty()) {
        const bool onDisk = spool.add(report);
        const auto entries = checkLimits();
        // Only a report that fits both limits has to be kept. Add returns whether the report went
        // to disk, and inMemory must say the opposite of that.
        if (report.size() <= limits.maxTotalBytes && report.size() <= limits.maxReportBytes) {
            tovalo::fuzz::check(!entries.empty(), "a report within the limits is kept");
            tovalo::fuzz::check(entries.back().inMemory == !onDisk, "add tells where it went");
            const auto newest = spool.read(entries.back());
            tovalo::fuzz::check(newest == report, "the report added is the newest and reads whole");
        }
    }
    // Remove the oldest report each round until the list is empty; each removal must drop exactly
    // one entry.
    while ((flags & 2) != 0) {
        const auto entries = spool.list();
        if (entries.empty()) {
            break;
        }
        spool.remove(entries.front());
        tovalo::fuzz::check(spool.list().size() == entries.size() - 1, "remove removes one");
    }
    return 0;
}
