#pragma once

// The desktop's light or dark appearance. First the XDG desktop portal's colour scheme
// (org.freedesktop.appearance color-scheme through org.freedesktop.portal.Settings, read without
// waiting and followed through its SettingChanged signal); while no portal answers, or it states
// no preference, the lightness of the application palette's window colour, which follows the
// desktop theme through Qt's platform theme. Each change of the answer (the portal's signal, a
// portal appearing later, the palette changing) is posted once as the appearance change on the
// distributed centre, where the theme manager hears it. Only the portal's own name is believed;
// replies and signals of another shape are ignored. The program's own themed palette is set
// through `setApplicationPalette`: the fallback keeps reading the desktop's palette as it was
// before, so choosing dark does not make the desktop look dark to "system". Main thread; built by
// the program.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPalette>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/notification_center.h"
#include "platform/desktop_appearance.h"

class QDBusPendingCallWatcher;

namespace tovalo::qt {

class QtDesktopAppearance final : public QObject, public DesktopAppearance {
    Q_OBJECT

  public:
    // The portal's values of color-scheme.
    enum class ColorScheme : std::uint32_t { noPreference = 0, preferDark = 1, preferLight = 2 };

    // Reads the portal on `sessionBus` (tests use a private one); a disconnected one means no
    // portal.
    QtDesktopAppearance(std::shared_ptr<NotificationCenter> distributedCenter,
                        QDBusConnection sessionBus);
    ~QtDesktopAppearance() override;

    Match bestMatch() const override;

    // What the portal last stated; nullopt while none answered.
    std::optional<ColorScheme> portalColorScheme() const { return scheme_; }
    // A read of the portal is outstanding.
    bool isReadingPortal() const { return pendingReads_ > 0; }

    // Makes `palette` the application palette. From the first call on, the palette fallback reads
    // the desktop's palette as it stood before it, and palette changes are no longer taken for the
    // desktop's (Qt 6.4 tells them apart from ours nowhere public; the portal still follows).
    void setApplicationPalette(const QPalette& palette);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private Q_SLOTS:
    void settingChanged(const QDBusMessage& message);

  private:
    void readPortal(const QString& method);
    void portalAnswered(QDBusPendingCallWatcher* call, const QString& method,
                        std::uint64_t signalsBefore);
    void postIfChanged();
    Match paletteMatch() const;

    const std::shared_ptr<NotificationCenter> distributedCenter_;
    QDBusConnection bus_;
    std::optional<ColorScheme> scheme_;
    // Counts the portal's signals, so an answer to an earlier read does not undo a later change.
    std::uint64_t signalsSeen_ = 0;
    int pendingReads_ = 0;
    Match announced_ = Match::none;
    // The desktop's palette, kept once the program sets its own.
    std::optional<QPalette> desktopPalette_;
};

}  // namespace tovalo::qt
