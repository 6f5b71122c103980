/*
 * Opens an address only if Qt parses it strictly as a valid absolute URL, then reports whether the
 * desktop took it.
 */
#include "platform/qt/qt_url_opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace tovalo::qt {

bool QtUrlOpener::open(const std::string& url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    return address.isValid() && !address.isRelative() && QDesktopServices::openUrl(address);
}

}  // namespace tovalo::qt
