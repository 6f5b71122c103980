#pragma once

// The state behind a row of radio buttons: the options in their order with their labels, and the
// one selected. Selecting the option already selected is no change, so callers send nothing for
// it. One per group; main thread.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tovalo {

template <typename T>
class RadioGroup {
  public:
    struct Option {
        T value;
        // Already translated.
        std::string label;
    };

    RadioGroup(std::vector<Option> options, T selected)
        : options_(std::move(options)), selected_(selected) {}

    const std::vector<Option>& options() const { return options_; }
    T selected() const { return selected_; }
    bool isSelected(T value) const { return value == selected_; }

    // The selection changed elsewhere; shown without counting as the user's choice.
    void show(T value) { selected_ = value; }

    // The user chose `value`. True when `value` is one of the options and was not selected before.
    bool select(T value) {
        const bool known = std::any_of(options_.begin(), options_.end(),
                                       [&](const Option& option) { return option.value == value; });
        if (!known || value == selected_) {
            return false;
        }
        selected_ = value;
        return true;
    }

  private:
    std::vector<Option> options_;
    T selected_;
};

}  // namespace tovalo
