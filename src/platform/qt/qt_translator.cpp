/*
 * Switches the application between English and the built-in Chinese translation by installing or
 * removing one QTranslator. The translator is loaded on the first switch to Chinese and kept for
 * later switches, and translate() goes through QCoreApplication, so it follows whatever is
 * installed.
 */
#include "platform/qt/qt_translator.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtGlobal>

namespace tovalo::qt {

QtTranslator::QtTranslator() : chinese_(std::make_unique<QTranslator>()) {}

QtTranslator::~QtTranslator() {
    if (installed_)
        QCoreApplication::removeTranslator(chinese_.get());
}

std::string QtTranslator::translate(const char* context, const char* english) const {
    return QCoreApplication::translate(context, english).toStdString();
}

void QtTranslator::setLanguage(std::string_view localeIdentifier) {
    const bool wantChinese = localeIdentifier == "zh-Hans";
    // Asking for the language already in force does nothing.
    if (wantChinese == installed_)
        return;
    if (!wantChinese) {
        QCoreApplication::removeTranslator(chinese_.get());
        installed_ = false;
        return;
    }
    if (chinese_->isEmpty() && !chinese_->load(QStringLiteral(":/i18n/tovalo_zh_CN.qm"))) {
        // Built into the program, so this is a broken build; English keeps the interface usable.
        qWarning("tovalo: the Chinese translation is missing from this build; showing English");
        return;
    }
    // installed_ follows Qt's answer, so a refused install is tried again on the next request for
    // Chinese.
    installed_ = QCoreApplication::installTranslator(chinese_.get());
}

}  // namespace tovalo::qt
