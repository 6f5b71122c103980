/*
 * Loads the identity document through the codec, keeps each field only if it has the expected
 * type, then builds the anonymous id from the seed or from the stored or new UUID. Each setter
 * returns early on an equal value and otherwise calls save, which writes the full document with
 * file_->replace and records the result in persistent_.
 */
#include "telemetry/analytics_identity_store.h"

#include "base/uuid.h"

namespace tovalo {

namespace {

constexpr std::string_view kAnonymousPrefix = "$device:";
// The file holds a few bounded maps; anything larger is not ours.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

constexpr const char* kDeviceUuidKey = "device_uuid";
constexpr const char* kDistinctIdKey = "distinct_id";
constexpr const char* kSuperPropertiesKey = "super_properties";
constexpr const char* kHeldPeoplePropertiesKey = "held_people_properties";

}  // namespace

AnalyticsIdentityStore::AnalyticsIdentityStore(std::unique_ptr<DocumentFile> file,
                                               std::shared_ptr<const ValueTextCodec> codec)
    : file_(std::move(file)), codec_(std::move(codec)) {}

void AnalyticsIdentityStore::load(const std::optional<std::string>& deviceSeed) {
    std::optional<Value> document;
    // With no file, or a failed read, document stays empty, so usable is false and a fresh
    // document is saved below.
    if (const auto text = file_ ? file_->read(kMaxFileBytes) : std::nullopt) {
        document = codec_->decode(*text);
    }
    const bool usable = document && document->isMap();
    if (usable) {
        if (auto uuid = document->find(kDeviceUuidKey);
            uuid && uuid->asString() && Uuid::parse(*uuid->asString())) {
            deviceUuid_ = *uuid->asString();
        }
        if (auto id = document->find(kDistinctIdKey);
            id && id->asString() && !id->asString()->empty()) {
            identifiedId_ = *id->asString();
        }
        if (auto map = document->find(kSuperPropertiesKey); map && map->asMap()) {
            superProperties_ = *map->asMap();
        }
        if (auto map = document->find(kHeldPeoplePropertiesKey); map && map->asMap()) {
            heldPeopleProperties_ = *map->asMap();
        }
    }

    bool changed = !usable;
    // A non-empty seed sets the anonymous id; a UUID read from the file is still kept and written
    // back by save, but none is made.
    if (deviceSeed && !deviceSeed->empty()) {
        anonymousId_ = std::string(kAnonymousPrefix) + *deviceSeed;
    } else {
        if (deviceUuid_.empty()) {
            // Made once and saved, so later runs without a seed keep the same anonymous id.
            deviceUuid_ = Uuid::random().toString();
            changed = true;
        }
        anonymousId_ = std::string(kAnonymousPrefix) + deviceUuid_;
    }
    if (changed) {
        save();
    } else {
        // Unchanged, so the file was read: it exists.
        persistent_ = true;
        file_->removeLeftovers();
    }
}

void AnalyticsIdentityStore::identify(const std::string& distinctId) {
    // An empty id is ignored, and repeating the current id writes nothing.
    if (distinctId.empty() || identifiedId_ == distinctId) {
        return;
    }
    identifiedId_ = distinctId;
    save();
}

void AnalyticsIdentityStore::setSuperProperties(ValueMap properties) {
    if (properties == superProperties_) {
        return;
    }
    superProperties_ = std::move(properties);
    save();
}

void AnalyticsIdentityStore::setHeldPeopleProperties(ValueMap properties) {
    if (properties == heldPeopleProperties_) {
        return;
    }
    heldPeopleProperties_ = std::move(properties);
    save();
}

void AnalyticsIdentityStore::save() {
    if (!file_) {
        persistent_ = false;
        return;
    }
    ValueMap document;
    // The UUID is left out when empty, as with a seed and none stored; both property maps are
    // always written, even when empty.
    if (!deviceUuid_.empty()) {
        document.emplace(kDeviceUuidKey, deviceUuid_);
    }
    if (identifiedId_) {
        document.emplace(kDistinctIdKey, *identifiedId_);
    }
    document.emplace(kSuperPropertiesKey, superProperties_);
    document.emplace(kHeldPeoplePropertiesKey, heldPeopleProperties_);
    // persistent_ reflects only the result of this latest write.
    persistent_ = file_->replace(codec_->encode(document) + "\n");
}

}  // namespace tovalo
