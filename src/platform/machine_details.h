#pragma once

// Port: facts about the machine that help to read an error report (operating system, kernel,
// architecture), nothing that identifies the user. Safe to call from any thread.

#include "base/value.h"

namespace tovalo {

class MachineDetails {
  public:
    virtual ~MachineDetails() = default;
    // Report contexts, e.g. {"os": {"name": "Linux", "kernel_version": ...}, "device": {...}}.
    virtual ValueMap reportContexts() const = 0;
};

}  // namespace tovalo
