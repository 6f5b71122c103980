/*
 * Hands QtWindowSnapshotView::pageFactory two makers built over the composition root. The view
 * maker names each display after the Qt screen whose left edge, width and height match. It holds
 * Screens weakly, so a lookup after Screens is gone yields no name. The guide maker builds a
 * permission view and page, or returns null when a needed port is missing.
 */
#include "platform/qt/qt_windows_page.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "app/window_snapshot_page.h"
#include "platform/qt/qt_permission_page.h"
#include "platform/qt/qt_window_snapshot_view.h"
#include "screens/permission_view.h"

namespace tovalo::qt {
namespace {

// Screen frames have a bottom-left origin and Qt's a top-left one: the left edge and the size
// tell them apart.
std::optional<std::string> screenName(const Screens& screens, DisplayID displayID) {
    // The y origin differs between the two systems, so only x, width and height are compared after
    // rounding: a frame at minX 1919.6 matches a Qt screen at x 1920. The first match wins, and an
    // unknown display or unmatched screen gives nullopt.
    for (const auto& screen : screens.screens()) {
        if (screen.displayID != displayID) {
            continue;
        }
        for (const QScreen* candidate : QGuiApplication::screens()) {
            const QRect geometry = candidate->geometry();
            if (std::lround(screen.frame.minX()) == geometry.x() &&
                std::lround(screen.frame.width()) == geometry.width() &&
                std::lround(screen.frame.height()) == geometry.height()) {
                return candidate->name().toStdString();
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Both makers capture root by reference, so root must outlive the factory and every page it makes.
std::function<QWidget*(QWidget*)> windowsPageFactory(const CompositionRoot& root) {
    return QtWindowSnapshotView::pageFactory(
        [&root] {
            std::weak_ptr<Screens> screens = root.ports().screens;
            return makeWindowSnapshotView(root, [screens](DisplayID displayID) {
                auto strong = screens.lock();
                return strong ? screenName(*strong, displayID) : std::nullopt;
            });
        },
        [&root](QWidget* parent) -> QWidget* {
            const auto& ports = root.ports();
            // A null return here makes QtWindowSnapshotView fall back to a blank guide page.
            if (!ports.permissions || !ports.translator || !ports.runtime) {
                return nullptr;
            }
            auto view = PermissionView::create(
                {.permissionManager = std::make_shared<PermissionManager>(ports.permissions),
                 .translator = ports.translator,
                 .defaultCenter = ports.defaultCenter,
                 .analytics = root.analytics(),
                 .urlOpener = ports.urlOpener,
                 .makerLinks = ports.makerLinks},
                *ports.runtime);
            return makePermissionPage(std::move(view), parent);
        });
}

}  // namespace tovalo::qt
