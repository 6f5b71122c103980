#pragma once

// A DocumentFile at a path, replaced by an atomic rename; the rename counts even when the
// folder cannot be synced (a crash then brings back the previous file, still whole).

#include <string>

#include "platform/document_file.h"

namespace tovalo {

class FileDocument final : public DocumentFile {
  public:
    explicit FileDocument(std::string path);

    std::optional<std::string> read(std::size_t maxBytes) override;
    bool replace(std::string_view contents) override;
    void removeLeftovers() override;

  private:
    const std::string path_;
};

}  // namespace tovalo
