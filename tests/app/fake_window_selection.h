#pragma once

// A window picker the test drives: it remembers the callbacks of the running selection and ends
// it with a result or a cancellation on request.

#include <utility>

#include "picker/window_selection.h"

namespace tovalo {

class FakeWindowSelection final : public WindowSelection {
  public:
    void startSelection(Completion completion, Cancellation cancellation) override {
        ++startCount;
        if (selecting_) {
            return;
        }
        selecting_ = true;
        completion_ = std::move(completion);
        cancellation_ = std::move(cancellation);
    }
    void cancelSelection(SelectionCancelReason reason) override {
        if (!selecting_) {
            return;
        }
        selecting_ = false;
        auto cancellation = std::exchange(cancellation_, nullptr);
        completion_ = nullptr;
        cancellation(reason);
    }
    bool isSelecting() const override { return selecting_; }

    // The user clicks a window.
    void choose(const SelectionResult& result) {
        if (!selecting_) {
            return;
        }
        selecting_ = false;
        auto completion = std::exchange(completion_, nullptr);
        cancellation_ = nullptr;
        completion(result);
    }

    int startCount = 0;

  private:
    bool selecting_ = false;
    Completion completion_;
    Cancellation cancellation_;
};

}  // namespace tovalo
