#pragma once

// Errors of the update framework: domain "ZRUpdateErrorDomain", one code per
// way a feed or a download is refused. Each error's description names what
// was refused; none carries a recovery.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

extern const QString ZRUpdateErrorDomain;  // "ZRUpdateErrorDomain"

enum class ZRUpdateErrorCode : int {
    InsecureURL = 1,        // a feed or download address that is not https
    FeedTooLarge = 2,       // a feed above ZRAppcast::MaximumSize
    FeedMalformed = 3,      // not RSS, not well-formed, or declaring entities
    FeedLoadFailed = 4,     // the server could not be reached or answered with an error
    DownloadFailed = 5,     // the transfer failed or was cancelled
    LengthMismatch = 6,     // the file's size differs from the enclosure's "length"
    SignatureMissing = 7,   // no signature in the feed, or no key in Info.plist
    SignatureInvalid = 8,   // the signature does not match the file
    FileSystem = 9,         // the private download folder or file could not be made
};

platform::ErrorPtr ZRUpdateError(ZRUpdateErrorCode code, const QString& description);
