/*
 * Reads and atomically replaces one file at a fixed path through the shared atomic-file helpers.
 */
#include "platform/linux/file_document.h"

#include <utility>

#include "platform/posix/atomic_file.h"

namespace tovalo {

FileDocument::FileDocument(std::string path) : path_(std::move(path)) {}

std::optional<std::string> FileDocument::read(std::size_t maxBytes) {
    FileReadResult file = readWholeFile(path_, maxBytes);
    // Any status other than read gives nullopt, so a missing file and a failed read look alike to
    // the caller.
    if (file.status != FileReadStatus::read) {
        return std::nullopt;
    }
    return std::move(file.contents);
}

bool FileDocument::replace(std::string_view contents) {
    return writeFileAtomically(path_, contents, {.requireDurableRename = false});
}

void FileDocument::removeLeftovers() {
    removeAtomicWriteLeftovers(path_);
}

}  // namespace tovalo
