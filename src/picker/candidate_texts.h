#pragma once

// The names the picker shows for a window: its title (or the window server's name for it, or
// its application's name) and its application's name (or identifier, or "Unknown App").

#include <string>

#include "capture/window_server_info.h"
#include "platform/capture_types.h"
#include "platform/translator.h"

namespace tovalo {

std::string candidateAppName(const SCWindow& window, const Translator& translator);

// Reads the window server afresh when the window has no title of its own.
std::string candidateTitle(const SCWindow& window, const WindowServerInfo& windowServerInfo,
                           const Translator& translator);

}  // namespace tovalo
