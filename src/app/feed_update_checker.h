#pragma once

// The update checker over the deployment's feed: checks run on a serial queue of their own (the
// network blocks), results reach the presenter on the main queue. The interactive check answers
// every outcome; the silent one only tells of a newer version. A check asked for while one runs
// is dropped. Built only when the deployment names a feed and a key. Main thread.

#include <memory>

#include "app/update_check.h"
#include "base/dispatch_runtime.h"
#include "platform/translator.h"
#include "platform/update_checker.h"
#include "platform/update_presenter.h"

namespace tovalo {

class FeedUpdateChecker final : public UpdateChecker,
                                public std::enable_shared_from_this<FeedUpdateChecker> {
  public:
    static std::shared_ptr<FeedUpdateChecker> make(std::shared_ptr<DispatchRuntime> runtime,
                                                   UpdateCheck check,
                                                   std::shared_ptr<UpdatePresenter> presenter,
                                                   std::shared_ptr<const Translator> translator);

    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;

    // The main-thread side of an installation; public for the presenter's Install button.
    void install(const UpdateFeedItem& item);

  private:
    FeedUpdateChecker(std::shared_ptr<DispatchRuntime> runtime, UpdateCheck check,
                      std::shared_ptr<UpdatePresenter> presenter,
                      std::shared_ptr<const Translator> translator);

    void start(bool interactive);
    void present(bool interactive, const UpdateCheckResult& result);
    void showFailure(UpdateFailure failure);

    const std::shared_ptr<DispatchRuntime> runtime_;
    const std::shared_ptr<DispatchQueue> work_;
    const std::shared_ptr<const UpdateCheck> check_;
    const std::shared_ptr<UpdatePresenter> presenter_;
    const std::shared_ptr<const Translator> translator_;
    bool busy_ = false;  // main thread
};

}  // namespace tovalo
