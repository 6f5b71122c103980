/*
 * Returns the function the main window calls with a parent to get its about page. Each call reads
 * the root's ports, builds a new AboutView over them and wraps it in a QtAboutPage.
 */
#include "platform/qt/qt_about_page_factory.h"

#include "platform/qt/qt_about_page.h"
#include "screens/about_view.h"

namespace tovalo::qt {

std::function<QWidget*(QWidget*)> aboutPageFactory(const CompositionRoot& root) {
    // root is captured by reference, so it must outlive the returned function and every call to
    // it.
    return [&root](QWidget* parent) -> QWidget* {
        const auto& ports = root.ports();
        auto view = std::make_shared<AboutView>(
            AboutView::Dependencies{.bundleInfo = ports.bundleInfo,
                                    .updates = root.updateSettings(),
                                    .translator = ports.translator,
                                    .analytics = root.analytics(),
                                    .urlOpener = ports.urlOpener,
                                    .makerLinks = ports.makerLinks,
                                    .defaultCenter = ports.defaultCenter});
        // The page holds the view's shared_ptr, so the view lives exactly as long as the page.
        return new QtAboutPage(view, parent);
    };
}

}  // namespace tovalo::qt
