#include "platform/qt/qt_translator.h"

#include <QCoreApplication>

namespace tovalo::qt {

std::string QtTranslator::translate(const char* context, const char* english) const {
    return QCoreApplication::translate(context, english).toStdString();
}

}  // namespace tovalo::qt
