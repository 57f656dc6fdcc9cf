#pragma once

// iPhoto 9.3's edits of a source library, for the tests and the benchmark
// of the iPhoto 9 commit: three photos described for the fixture builder as
// a 9.3 library keeps them, and their edits copied from a snapshot of that
// library onto a new photo of another snapshot, as a transfer copies them.
//   - Dunes: a raw decode, a crop, and an exposure and a saturation
//     adjustment (the saturation switched off) sharing the mask SharedMask;
//   - Lighthouse: turned by 90° (processed 12 × 16), a straighten
//     adjustment with the same mask and a retouch with MissingMask, both
//     switched off; the test removes MissingMask's file when it wants a
//     source without it;
//   - Turned: turned by 90° (processed 12 × 16), no adjustment.
// Every adjustment has change records; all three have render version 3.

#include "Varnel/Source/VLManagedObject/VLChange.h"
#include "Varnel/Source/VLManagedObject/VLImageAdjustment.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "tests/fixtures/LibraryDescription.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <vector>

namespace version9edits {

inline constexpr fixtures::Id DunesID = 601;
inline constexpr fixtures::Id LighthouseID = 602;
inline constexpr fixtures::Id TurnedID = 603;
inline const QString SharedMask = QStringLiteral("MaskShared000000000001");
inline const QString MissingMask = QStringLiteral("MaskGone00000000000001");

// One adjustment: its mask "M" for SharedMask's, "-" for none.
struct Adjustment
{
    QString name;
    int adjIndex;
    bool enabled;
    QByteArray data;
    QString mask;
    std::vector<fixtures::AdjustmentChange> changes{};
};

// One adjustment in one line, its changes sorted by type, mask and date.
inline QString adjustmentLine(const Adjustment& adjustment)
{
    QStringList changes;
    for (const fixtures::AdjustmentChange& change : adjustment.changes)
        changes << QStringLiteral("%1/%2/%3")
                       .arg(change.changeType)
                       .arg(change.changeMask ? QString::number(*change.changeMask) : QStringLiteral("-"))
                       .arg(change.changeDate);
    changes.sort();
    return QStringLiteral("%1 #%2 %3 data=%4 mask=%5 changes=%6")
        .arg(adjustment.name)
        .arg(adjustment.adjIndex)
        .arg(adjustment.enabled ? QStringLiteral("on") : QStringLiteral("off"))
        .arg(QString::fromLatin1(adjustment.data), adjustment.mask, changes.join(u','));
}

// The edits of the three photos, as the fixture describes them.
inline const std::map<fixtures::Id, std::vector<Adjustment>>& sourceEdits()
{
    static const std::map<fixtures::Id, std::vector<Adjustment>> edits{
        {DunesID,
         {{QStringLiteral("RKRawDecodeOperation"), 0, true, "raw 3.1", QStringLiteral("-"), {{.changeType = 1, .changeDate = 100}}},
          {QStringLiteral("RKCropOperation"), 1, true, "crop 0.1 0.2", QStringLiteral("-"),
           {{.changeType = 1, .changeDate = 110}, {.changeType = 2, .changeMask = 3, .changeDate = 111}}},
          {QStringLiteral("RKExposureOperation"), 2, true, "exposure +0.5", QStringLiteral("M"), {{.changeType = 1, .changeDate = 120}}},
          {QStringLiteral("RKSaturationOperation"), 3, false, "saturation 0.8", QStringLiteral("M"),
           {{.changeType = 1, .changeDate = 130}}}}},
        {LighthouseID,
         {{QStringLiteral("RKStraightenOperation"), 0, false, "straighten 2", QStringLiteral("M"), {{.changeType = 1, .changeDate = 140}}},
          {QStringLiteral("RKRetouchOperation"), 1, false, "retouch 4", QStringLiteral("-"), {{.changeType = 1, .changeDate = 150}}}}},
        {TurnedID, {}},
    };
    return edits;
}

// The mask uuid the adjustment names in the source library.
inline QString sourceMaskOf(fixtures::Id photo, const Adjustment& adjustment)
{
    if (adjustment.mask == QLatin1String("M"))
        return SharedMask;
    return photo == LighthouseID && adjustment.name == QLatin1String("RKRetouchOperation") ? MissingMask : QString();
}

// The three photos added to an iPhoto 9.3 library's description, in its
// event `event`, with adjustment ids from 61.
inline void addEditedPhotos(fixtures::LibraryDescription& library, fixtures::Id event)
{
    fixtures::Id adjustmentID = 60;
    for (const auto& [id, name, rotation] : {std::tuple{DunesID, "Dunes", 0}, std::tuple{LighthouseID, "Lighthouse", 90},
                                             std::tuple{TurnedID, "Turned", 90}}) {
        const QString folder = QStringLiteral("2012/08/01/20120801-120000/") + QLatin1String(name);
        fixtures::Photo photo{.id = id, .name = QString::fromLatin1(name), .date = fixtures::utcDate(2012, 8, 1, 12, int(id % 60)),
                              .event = event,
                              .files = {fixtures::ImageFile::original(QStringLiteral("Masters/") + folder + QStringLiteral(".JPG")),
                                        fixtures::ImageFile::current(QStringLiteral("Previews/") + folder + QStringLiteral(".jpg"))}};
        photo.version9.rotation = rotation;
        if (rotation) {
            photo.version9.processedWidth = 12;
            photo.version9.processedHeight = 16;
        }
        photo.version9.renderVersion = 3;
        for (const Adjustment& wanted : sourceEdits().at(id)) {
            fixtures::ImageAdjustment adjustment{.id = ++adjustmentID, .name = wanted.name, .adjIndex = wanted.adjIndex,
                                                 .enabled = wanted.enabled, .data = wanted.data, .changes = wanted.changes};
            if (const QString mask = sourceMaskOf(id, wanted); !mask.isEmpty())
                adjustment.maskUuid = mask;
            photo.version9.adjustments.push_back(adjustment);
        }
        library.photos.push_back(photo);
    }
}

// The source photo's edits given to a new photo as the transfer gives them:
// unedited (edit state 0, as iPhoto 9.3 keeps such a photo), its turn,
// processed size and render version, copies of its adjustments with their
// change records.
inline void copyEdits(VLPhoto& source, VLPhoto& photo)
{
    platform::ManagedObjectContext* context = photo.managedObjectContext();
    photo.setEditStateValue(0);
    photo.setRotation(source.rotation());
    photo.setProcessedWidth(source.processedWidth());
    photo.setProcessedHeight(source.processedHeight());
    photo.setRenderVersion(source.renderVersion());
    std::vector<VLImageAdjustment*> adjustments;
    for (VLImageAdjustment* adjustment : source.imageAdjustments().toVector()) {
        auto* copy = VLImageAdjustment::insertInManagedObjectContext(context);
        copy->setName(adjustment->name());
        copy->setMaskUuid(adjustment->maskUuid());
        copy->setIsEnabled(adjustment->isEnabled());
        copy->setAdjIndex(adjustment->adjIndex());
        copy->setData(adjustment->data());
        std::vector<VLChange*> changes;
        for (VLChange* change : adjustment->imageAdjustmentChanges().toVector()) {
            auto* changeCopy = VLChange::insertInManagedObjectContext(context);
            changeCopy->setChangeUuid(change->changeUuid());
            changeCopy->setChangeType(change->changeType());
            changeCopy->setChangeMask(change->changeMask());
            changeCopy->setChangeDate(change->changeDate());
            changes.push_back(changeCopy);
        }
        copy->setImageAdjustmentChanges(changes);
        adjustments.push_back(copy);
    }
    photo.setImageAdjustments(adjustments);
}

} // namespace version9edits
