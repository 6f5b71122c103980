#pragma once

// Port: what the user sees of an update check, with every text already in the interface
// language. The interactive check answers in a small dialog; the silent one only posts a
// notification. Main thread.

#include <functional>
#include <string>

namespace tovalo {

struct UpdateDialogContent {
    std::string title;
    std::string message;
    std::string detail;
    // A link below the detail; no link when the address is empty.
    std::string linkText;
    std::string linkUrl;
    // The action button; none when its text is empty.
    std::string actionText;
    std::function<void()> action;
    std::string closeText;
};

class UpdatePresenter {
  public:
    virtual ~UpdatePresenter() = default;

    // Replaces a dialog still open from an earlier check.
    virtual void showDialog(UpdateDialogContent content) = 0;
    virtual void postNotification(const std::string& title, const std::string& body) = 0;
};

}  // namespace tovalo
