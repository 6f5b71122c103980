/*
 * Looks texts up in one map keyed by language, context and English wording, with every read and
 * write under one mutex.
 */
#include "platform/sim/sim_translator.h"

namespace tovalo::sim {

std::string SimTranslator::translate(const char* context, const char* english) const {
    std::lock_guard lock(mutex_);
    // A text added for another language or another context does not match, and the English key
    // comes back.
    if (auto it = texts_.find({language_, context, english}); it != texts_.end()) {
        return it->second;
    }
    return english;
}

void SimTranslator::setLanguage(std::string_view localeIdentifier) {
    std::lock_guard lock(mutex_);
    language_ = localeIdentifier;
}

std::string SimTranslator::language() const {
    std::lock_guard lock(mutex_);
    return language_;
}

void SimTranslator::addTranslation(std::string localeIdentifier, std::string context,
                                   std::string english, std::string text) {
    std::lock_guard lock(mutex_);
    // A second text for the same key replaces the first.
    texts_[{std::move(localeIdentifier), std::move(context), std::move(english)}] = std::move(text);
}

}  // namespace tovalo::sim
