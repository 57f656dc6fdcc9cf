#pragma once

// The storage settings of a support upload, read at submission time from the
// support configuration (ZRSupportRequest::supportConfigurationPath()), an
// XML property list of its own outside every preference domain:
//   "endpoint"         the S3-compatible service's https address
//   "region"           its region ("us-east-1" when absent)
//   "bucket"           the bucket ("support_data" when absent)
//   "accessKeyID"      the access key identifier
//   "secretAccessKey"  the secret access key
// The file must belong to the user and be readable by the user alone (no
// group or other permissions); otherwise it is refused. Nothing of it is
// compiled into the program. Errors name the file and the missing key, never
// a value.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

struct ZRSupportConfiguration
{
    QUrl endpoint;
    QString region;
    QString bucket;
    QString accessKeyID;
    QString secretAccessKey;

    static std::optional<ZRSupportConfiguration> load(const QString& path, platform::ErrorPtr* error);
};
