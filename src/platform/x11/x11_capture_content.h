#pragma once

// Reads what can be captured for the capture service: the displays (RandR monitors, primary
// first, with the screens port's identifiers) and the managed client windows front to back,
// each described exactly as the window server, the workspace and the accessibility service
// describe it (the same reader, the same application identity): its bounds without client-side
// shadows, its title decoded by type, its owner as the desktop-file id and name. Runs on the
// capture service's thread, with a reader on that thread's connection.

#include "platform/capture_types.h"
#include "platform/x11/x11_client_window_reader.h"
#include "platform/x11/x11_desktop_entry_index.h"

namespace tovalo::x11 {

// Nullopt when the connection broke while reading.
std::optional<SCShareableContent> readShareableContent(const ClientWindowReader& reader,
                                                       const DesktopEntryIndex& applications,
                                                       bool excludingDesktopWindows,
                                                       bool onScreenWindowsOnly);

}  // namespace tovalo::x11
