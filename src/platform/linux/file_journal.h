#pragma once

// A journal file on the local file system: appended through one descriptor (O_APPEND), synced
// with fdatasync, replaced through AtomicFile. The folder is private to the user.

#include <string>

#include "platform/journal_file.h"

namespace tovalo {

class FileJournal final : public JournalFile {
  public:
    explicit FileJournal(std::string path) : path_(std::move(path)) {}
    ~FileJournal() override { close(); }
    FileJournal(const FileJournal&) = delete;
    FileJournal& operator=(const FileJournal&) = delete;

    const std::string& path() const override { return path_; }
    bool prepare() override;
    ReadResult read(const std::function<void(std::string_view)>& piece) override;
    bool openForAppend(bool create) override;
    bool append(std::string_view data) override;
    void sync() override;
    bool truncate() override;
    bool replace(std::string_view contents) override;
    void close() override;

  private:
    const std::string path_;
    int fd_ = -1;
};

}  // namespace tovalo
