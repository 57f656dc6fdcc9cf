#pragma once

// The time zone of the Mac that wrote a library.
//
// iPhoto 8 keeps a photo's date in its database as days since 2000 that count
// one hour later in daylight-saving time of the writing Mac's zone
// (VLDateAdditions.h). The database does not say which zone that was, and the
// zone of the machine that reads the library must not decide an instant. The
// library's AlbumData.xml does say it: every photo there carries its date
// twice, as the instant ("DateAsTimerIntervalGMT") and as the instant less the
// writing Mac's offset from GMT at that date ("DateAsTimerInterval": +7 h for
// a Mac at UTC-7). Each photo thus gives one sample (instant, offset), and the
// zone of the tz database whose offsets agree with most samples is the
// writer's (on a tie the first by name, so every machine chooses alike).
//
// The scan reads the file's bytes for the adjacent pair of keys that iPhoto
// writes (its dictionaries are sorted by key); it never builds the property
// list, so even a library of 100,000 photos costs one pass over the file.
// Any thread.

#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <optional>
#include <vector>

struct VLDateOffsetSample {
    double instant = 0;  // seconds since 2001
    int offset = 0;      // the writer's seconds east of GMT at that instant
    bool operator==(const VLDateOffsetSample&) const = default;
};

// Samples of AlbumData.xml bytes, one per day and offset, in the order found;
// at most `limit` of them.
std::vector<VLDateOffsetSample> VLDateOffsetSamplesFromAlbumData(QByteArrayView xml, std::size_t limit = 20000);

// The zone that agrees with most samples, when it agrees with more than half
// of them; none without samples.
std::optional<platform::TimeZone> VLTimeZoneMatchingSamples(const std::vector<VLDateOffsetSample>& samples);

// The writer's zone told from the AlbumData.xml at the path; none when the
// file cannot be read or holds no photo with both dates.
std::optional<platform::TimeZone> VLLibraryWritingTimeZone(const QString& albumDataPath);
