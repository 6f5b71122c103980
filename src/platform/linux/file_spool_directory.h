#pragma once

// The spool folder on the local file system: a folder of mode 0700, files staged through
// AtomicFile (mode 0600, synced) and published with link(2), which never replaces a file.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool_directory.h"

namespace tovalo {

class FileSpoolDirectory final : public SpoolDirectory {
  public:
    explicit FileSpoolDirectory(std::string path) : path_(std::move(path)) {}

    const std::string& path() const override { return path_; }
    bool create() override;
    std::vector<File> list() override;
    std::unique_ptr<StagedFile> stage(const std::string& temporaryPrefix,
                                      std::string_view contents) override;
    LinkResult link(const std::string& from, const std::string& to) override;
    void remove(const std::string& name) override;
    void sync() override;
    std::optional<std::string> read(const std::string& name, std::size_t maxBytes) override;

  private:
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    const std::string path_;
};

}  // namespace tovalo
