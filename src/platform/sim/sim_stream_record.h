#pragma once

// What happened to one simulated capture stream over its life. The capture service keeps it
// after the stream is gone, so a test can tell a stream its owner stopped and detached from one
// the owner merely let go of: a dropped stream stops producing frames either way, but only a
// real stop removes the output behind the frames already queued and completes.

#include <mutex>
#include <ostream>

#include "platform/capture_types.h"

namespace tovalo::sim {

struct SimStreamRecord {
    WindowID windowID = 0;
    int startRequests = 0;
    // Starts that got the stream running.
    int completedStarts = 0;
    int stopRequests = 0;
    // Stops that ended a capture; a stop of a stream that does not run fails with -3808 instead.
    int completedStops = 0;
    int outputsAdded = 0;
    int outputsRemoved = 0;
    // The last owner let go of the stream ...
    bool released = false;
    // ... while it was running: nothing but its destruction ended the capture.
    bool releasedWhileRunning = false;

    // A stream started, stopped and detached from its one output, once each: what a capture
    // session leaves behind when it ends as it should.
    static SimStreamRecord stoppedAndDetached(WindowID windowID = 0) {
        return {.windowID = windowID,
                .startRequests = 1,
                .completedStarts = 1,
                .stopRequests = 1,
                .completedStops = 1,
                .outputsAdded = 1,
                .outputsRemoved = 1,
                .released = true};
    }

    friend bool operator==(const SimStreamRecord&, const SimStreamRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const SimStreamRecord& r) {
        return out << "{window " << r.windowID << ", starts " << r.startRequests << "/"
                   << r.completedStarts << ", stops " << r.stopRequests << "/" << r.completedStops
                   << ", outputs +" << r.outputsAdded << " -" << r.outputsRemoved
                   << (r.released ? (r.releasedWhileRunning ? ", let go running" : ", let go") : "")
                   << "}";
    }
};

// One stream's record, written by the stream and read by the service on any thread.
class SimStreamHistory {
  public:
    explicit SimStreamHistory(WindowID windowID) { record_.windowID = windowID; }

    SimStreamRecord record() const {
        std::lock_guard lock(mutex_);
        return record_;
    }
    template <typename Change>
    void update(Change&& change) {
        std::lock_guard lock(mutex_);
        change(record_);
    }

  private:
    mutable std::mutex mutex_;
    SimStreamRecord record_;
};

}  // namespace tovalo::sim
