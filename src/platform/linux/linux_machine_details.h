#pragma once

// The machine's report contexts on Linux: uname() and the distribution's os-release.

#include "platform/machine_details.h"

namespace tovalo {

class LinuxMachineDetails final : public MachineDetails {
  public:
    ValueMap reportContexts() const override;
};

}  // namespace tovalo
