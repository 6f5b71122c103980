/*
 * Makes a fresh random identifier for each error report event by hex-encoding a random UUID's
 * bytes.
 */
#include "platform/error_report_event.h"

#include "base/hex.h"
#include "base/uuid.h"

namespace tovalo {

std::string newErrorReportEventId() {
    return hexEncode(Uuid::random().bytes());
}

}  // namespace tovalo
