#include "ZRFoundation/ZRFunctions.h"

#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/SystemVersion.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QCoreApplication>

namespace {

// A name the application's own folders can carry: the bundle's value when it
// is a plain file name, else the application's name, else "Varnel".
QString folderName(const QString& fromBundle)
{
    if (platform::isSafeFileName(fromBundle))
        return fromBundle;
    const QString application = QCoreApplication::applicationName();
    return platform::isSafeFileName(application) ? application : QStringLiteral("Varnel");
}

} // namespace

std::shared_ptr<const ZRVersionNumber> ZRSystemVersionNumber()
{
    // A function-local static is made once even when several threads ask at once.
    static const std::shared_ptr<const ZRVersionNumber> version = [] {
        const std::array<std::int32_t, 3> parts = platform::versionParts(platform::systemVersionString());
        return std::make_shared<const ZRVersionNumber>(std::vector<std::int32_t>(parts.begin(), parts.end()));
    }();
    return version;
}

QString ZRApplicationCachesFolderPath()
{
    const QStringList caches = platform::searchPaths(platform::SearchPathDirectory::Caches, platform::UserDomain, true);
    const QString identifier = folderName(platform::Bundle::main()->bundleIdentifier());
    return platform::stringByAppendingPathComponent(caches.isEmpty() ? QString() : caches.last(), identifier);
}

QString ZRApplicationSupportSubpath()
{
    const platform::Value name = platform::Bundle::main()->objectForInfoDictionaryKey(QStringLiteral("CFBundleName"));
    return QStringLiteral("Application Support/") + folderName(name.isString() ? name.string() : QString());
}

QStringList ZRSearchPathsWithComponent(platform::SearchPathDirectory directory, unsigned domainMask,
                                       bool expandTilde, const QString& component)
{
    QStringList paths = platform::searchPaths(directory, domainMask, expandTilde);
    if (!component.isEmpty()) {
        for (QString& path : paths)
            path = platform::stringByAppendingPathComponent(path, component);
    }
    return paths;
}

QRectF ZRRectByFittingSizeInRect(double width, double height, const QRectF& rect)
{
    const auto ratio = static_cast<double>(static_cast<float>(height / width));
    const auto rectRatio = static_cast<float>(rect.height() / rect.width());
    if (static_cast<float>(ratio) > rectRatio) {
        const double fittedWidth = rect.height() / ratio;
        return QRectF(rect.x() + (rect.width() - fittedWidth) / 2, rect.y(), fittedWidth, rect.height());
    }
    const double fittedHeight = rect.width() * ratio;
    return QRectF(rect.x(), rect.y() + (rect.height() - fittedHeight) / 2, rect.width(), fittedHeight);
}

QPointF ZRRectCenter(const QRectF& rect)
{
    return QPointF(rect.x() + rect.width() * 0.5, rect.y() + rect.height() * 0.5);
}

bool ZRRangeContainsRange(platform::Range outer, platform::Range inner)
{
    const auto inOuter = [&](std::size_t index) { return index - outer.location < outer.length; };
    return inOuter(inner.location) && inOuter(inner.location + inner.length - 1);
}

platform::ComparisonResult ZRCompareByKeyPath(const platform::Value& a, const platform::Value& b,
                                              const QString& keyPath)
{
    return platform::compareValues(platform::valueForKeyPath(a, keyPath), platform::valueForKeyPath(b, keyPath));
}
