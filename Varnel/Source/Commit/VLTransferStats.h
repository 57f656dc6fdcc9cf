#pragma once

// What a copy, merge or duplicate task did, counted by key, and the lines of
// its completion message.
//
// The transfer operation counts what it put into the preview and what it
// left out, the commit what it imported and which duplicate actions it
// applied; the task items own one object, add their operations' counts into
// it and show the message. Counts are unsigned; a key is present only while
// its count is at least 1.
//
// The texts come from the resource "VLTransferStats.strings", read whole from
// the main bundle when the object is made (not through the localized-string
// lookup). For a key "k" it may hold "k-zero", "k-singular" and "k-plural"
// (formats taking the count, "%lu") and "k-searchHint" (plain text); any may
// be missing, and a missing resource or entry only means that the key gives
// no line.
//
// Any thread: the counters are guarded, although one task's operations fill
// the object one after another.

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

// The keys every caller counts under.
extern const QString VLTransferStatsPhotosImported;        // "photosImported"
extern const QString VLTransferStatsAlbumsCopied;          // "albumsCopied"
extern const QString VLTransferStatsEventsCopied;          // "eventsCopied"
extern const QString VLTransferStatsDuplicatesSkipped;     // "duplicatesSkipped"
extern const QString VLTransferStatsPhotosNotFound;        // "photosNotFound"
extern const QString VLTransferStatsPhotosNoData;          // "photosNoData"
extern const QString VLTransferStatsPhotosImportFailed;    // "photosImportFailed"
extern const QString VLTransferStatsErrorsLogged;          // "errorsLogged"
extern const QString VLTransferStatsPhotosTransferred;     // "photosTransferred"
extern const QString VLTransferStatsPhotosFlagged;         // "photosFlagged"
extern const QString VLTransferStatsPhotosTrashed;         // "photosTrashed"
extern const QString VLTransferStatsPhotosHidden;          // "photosHidden"
extern const QString VLTransferStatsPhotosAssignedKeyword; // "photosAssignedKeyword"
extern const QString VLTransferStatsPhotosAddedToAlbum;    // "photosAddedToAlbum"
extern const QString VLTransferStatsChangesNotWritten;     // "changesNotWritten"

class VLTransferStats : public ZRObject
{
    PLATFORM_OBJECT(VLTransferStats, ZRObject)

public:
    // No counters; the texts read from the main bundle's resource.
    VLTransferStats();
    ~VLTransferStats() override;

    // The keys present, in no particular order.
    QStringList allKeys() const;
    std::uint64_t countForKey(const QString& key) const;
    void incrementCountForKey(const QString& key);
    // Adds `count` to the key's count in one step (nothing for 0).
    void addCountForKey(std::uint64_t count, const QString& key);
    // 0 removes the key.
    void setCount(std::uint64_t count, const QString& key);
    // Adds each count of `other` to this object's count of the same key.
    void addCountsFromStats(const VLTransferStats& other);

    // "<key>-zero" for 0, "<key>-singular" for 1, "<key>-plural" otherwise;
    // null when the texts lack it. An empty key raises "VLTransferStats tried
    // to lookup formatting string for nil key".
    QString localizedFormatStringForKey(const QString& key, std::uint64_t count) const;
    // "<key>-searchHint"; null when missing. An empty key raises as above.
    QString localizedSearchHintForKey(const QString& key) const;
    // One line per key (the ordering, or allKeys() when it is null) whose
    // format for its count exists, filled with the count; lines joined by
    // "\n". A key of the ordering with the count 0 gives its "-zero" line.
    QString localizedCompletionMessageWithKeyOrdering(const std::optional<QStringList>& keyOrdering) const;
    // The "-searchHint" texts of the keys chosen as above, joined by "\n".
    QString localizedSearchHintMessageWithKeyOrdering(const std::optional<QStringList>& keyOrdering) const;

    // None when the resource was missing.
    std::optional<platform::ValueDictionary> formattingDictionary() const;
    void setFormattingDictionary(const std::optional<platform::ValueDictionary>& formattingDictionary);

    platform::ValueDictionary debugDictionary() const override;

private:
    QString textForKey(const QString& textKey) const;

    mutable std::mutex m_mutex;
    std::map<QString, std::uint64_t> m_countTable;
    std::optional<platform::ValueDictionary> m_formattingDictionary;
};
