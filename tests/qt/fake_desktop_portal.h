#pragma once

// A stand-in for the XDG desktop portal on a test's private bus: owns
// org.freedesktop.portal.Desktop on a connection of its own and answers the Settings interface's
// ReadOne (unless it plays an older portal, which only has Read and wraps the value in one more
// variant) for org.freedesktop.appearance color-scheme with whatever the test sets, well formed
// or not, or with an error. Sends SettingChanged when the test asks. Calls are answered on a
// thread of its own.

#include <QString>
#include <QVariant>
#include <memory>

#include "fake_bus_service.h"

namespace tovalo::qt::testing {

class FakeDesktopPortal {
  public:
    // Connects to the bus at `address` and takes the name (see `isRunning`), answering
    // `colorScheme` from the start.
    explicit FakeDesktopPortal(const QString& address, uint colorScheme = 0,
                               bool hasReadOne = true);
    ~FakeDesktopPortal();
    FakeDesktopPortal(const FakeDesktopPortal&) = delete;
    FakeDesktopPortal& operator=(const FakeDesktopPortal&) = delete;

    bool isRunning() const { return service_.isRunning(); }

    // The colour scheme's value as the portal answers it: a uint for a real scheme, anything
    // else to play a broken portal. `asVariant` false answers it bare instead of in a variant.
    void answer(const QVariant& value, bool asVariant = true);
    // Answers reads with this D-Bus error instead.
    void answerError(const QString& name);
    // Reads answered so far, either method.
    int reads() const;

    void sendSettingChanged(const QString& group, const QString& key, const QVariant& value);
    void sendColorScheme(uint scheme);

  private:
    struct State;
    class Handler;

    std::shared_ptr<State> state_;
    FakeBusService service_;
};

}  // namespace tovalo::qt::testing
