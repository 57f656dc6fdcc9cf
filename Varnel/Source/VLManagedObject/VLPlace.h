#pragma once

#include "VLPlaceBase.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

// A geographic place that photos and events lie in: its level (`type`),
// position, bounds, enclosing place (`parent`) and localized names
// (`placeNames`, one of them its `defaultName`).
//
// The user's own places read from version-8 libraries carry the marker bit
// 28 (0x10000000) added to their row key as `id`; adjustedIDValue() takes it
// off again.
//
// Threads: a place is used on its context's thread; the class operations
// may be called from any thread (their tables are made once, on first use).
class VLPlace : public VLPlaceBase
{
    PLATFORM_ENTITY(VLPlace, VLPlaceBase)
public:
    // The marker bit of the user's own places of version-8 libraries.
    static constexpr std::int64_t userPlaceIDMarker = 0x10000000;

    // The new place in `context`: the copied attributes and place names (the
    // model's marks), with `defaultName` pointing at the copy's own name
    // whose `id` equals that of this place's default name (none when this
    // place has none, or no copied name matches).
    platform::ManagedObject* createCopyInManagedObjectContext(platform::ManagedObjectContext* context) override;
    // `id` without the marker bit; all other bits, sign included, stay.
    std::int64_t adjustedIDValue() const;
    // Coordinates ("latitude", "longitude" and the four bounds) are equal
    // within 0.01 (an absent one counts as 0); "type" and "subtype" count as
    // equal unless this place is user-defined; every other key compares as
    // for every object.
    bool isAttributeValue(const QString& key, const platform::Value& mine, const platform::Value& theirs) const override;

    // The place key under which photos and events of version-8 libraries
    // record the level `type`: 1 "country", 2 "province", 4 "county", 16
    // "city", 43 "neighborhood", 44 "ocean", 45 "aoi", 47 and 48 "poi"; null
    // for every other level.
    static QString userPlaceKeyForType(std::int32_t type);
    // The eight place keys from the widest to the narrowest: "ocean",
    // "country", "province", "county", "city", "neighborhood", "aoi", "poi".
    static const QStringList& allUserPlaceKeys();
};
