#pragma once

// The interactive window picker as its callers see it: start a selection, learn its outcome
// through one of two callbacks, end it from outside. `WindowSelectionController` implements it;
// the pinning commands hold it through this interface so tests can stand in for the picker.
// Main thread.

#include <functional>

#include "picker/selection_result.h"

namespace tovalo {

class WindowSelection {
  public:
    using Completion = std::function<void(const SelectionResult&)>;
    using Cancellation = std::function<void(SelectionCancelReason)>;

    virtual ~WindowSelection() = default;

    // Ignored while a selection runs (the earlier callbacks stay in force). At most one of the
    // callbacks runs, at most once, and never after the selection has ended.
    virtual void startSelection(Completion completion, Cancellation cancellation) = 0;

    // Ends a running selection without a result, reporting `reason` to the cancellation
    // callback. Nothing happens when no selection runs.
    virtual void cancelSelection(SelectionCancelReason reason) = 0;

    virtual bool isSelecting() const = 0;
};

}  // namespace tovalo
