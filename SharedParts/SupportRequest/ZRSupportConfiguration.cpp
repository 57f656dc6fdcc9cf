#include "SharedParts/SupportRequest/ZRSupportConfiguration.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QFile>

#include <sys/stat.h>
#include <unistd.h>

std::optional<ZRSupportConfiguration> ZRSupportConfiguration::load(const QString& path, platform::ErrorPtr* error)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        platform::setError(error, errorWithDescription(QStringLiteral("The support configuration %1 is missing").arg(path)));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::getuid() || (status.st_mode & 077) != 0) {
        platform::setError(error, errorWithDescription(
                                      QStringLiteral("The support configuration %1 must be a file readable by its owner alone")
                                          .arg(path)));
        return std::nullopt;
    }
    platform::ErrorPtr readError;
    const platform::Value plist = platform::readPropertyListFile(path, nullptr, &readError);
    if (readError || !plist.isDictionary()) {
        platform::setError(error, errorWithDescription(QStringLiteral("The support configuration %1 cannot be read").arg(path)));
        return std::nullopt;
    }
    auto text = [&](const char* key) { return plist.value(QString::fromLatin1(key)).toString(); };
    ZRSupportConfiguration configuration;
    configuration.endpoint = QUrl(text("endpoint"));
    configuration.region = text("region").isEmpty() ? QStringLiteral("us-east-1") : text("region");
    configuration.bucket = text("bucket").isEmpty() ? QStringLiteral("support_data") : text("bucket");
    configuration.accessKeyID = text("accessKeyID");
    configuration.secretAccessKey = text("secretAccessKey");
    const char* missing = nullptr;
    if (!configuration.endpoint.isValid() || configuration.endpoint.host().isEmpty())
        missing = "endpoint";
    else if (configuration.accessKeyID.isEmpty())
        missing = "accessKeyID";
    else if (configuration.secretAccessKey.isEmpty())
        missing = "secretAccessKey";
    if (missing) {
        platform::setError(error, errorWithDescription(QStringLiteral("The support configuration %1 has no %2")
                                                           .arg(path, QString::fromLatin1(missing))));
        return std::nullopt;
    }
    return configuration;
}
