#include "EventGlue/CUFileManagerAdditions.h"

#include "EventGlue/EventGlueStrings.h"
#include "Platform/Files/ExtendedAttributes.h"
#include "Platform/Files/FinderInfo.h"
#include "Platform/Files/ResourceFork.h"
#include "Platform/Foundation/PropertyList.h"
#include "ZRFoundation/ZRErrorAdditions.h"

#include <QtCore/QFileInfo>

#include <cerrno>

namespace {

constexpr std::uint16_t finderFlagIsStationery = 0x0800;
constexpr platform::FourCharCode customIconResourceType(0x69636E73);  // 'icns'
constexpr std::int32_t fileNotFoundStatus = -43;
constexpr std::int32_t ioFailureStatus = -36;

platform::ErrorPtr finderFlagsError(const QString& path, std::int32_t status)
{
    return carbonError(status, EventGlueLocalizedString(
                                   QStringLiteral("An error occurred trying to set Finder info flags for the file %@ (%d)"),
                                   QStringLiteral("File info flags error"), path, status));
}

} // namespace

std::uint16_t finderInfoFlagsAtPath(const QString& path)
{
    const auto info = platform::finderInfo(path, nullptr);
    return info ? platform::finderFlags(*info) : 0;
}

platform::ErrorPtr setFinderInfoFlags(std::uint16_t flags, const QString& path)
{
    platform::ErrorPtr failure;
    auto info = platform::finderInfo(path, &failure);
    if (!info) {
        if (failure && failure->code() == ENOENT)
            return finderFlagsError(path, fileNotFoundStatus);
        if (!failure || failure->code() != ENODATA)
            return finderFlagsError(path, ioFailureStatus);
        info = QByteArray(platform::FinderInfoSize, '\0');
    }
    platform::setFinderFlagsInInfo(&*info, flags);
    if (!platform::setFinderInfo(path, *info, &failure))
        return finderFlagsError(path, failure->code() == ENOENT ? fileNotFoundStatus : ioFailureStatus);
    return nullptr;
}

bool isStationeryFileAtPath(const QString& path)
{
    return finderInfoFlagsAtPath(path) & finderFlagIsStationery;
}

bool isVisibleFileAtPath(const QString& path)
{
    if (QFileInfo(path).fileName().startsWith(u'.'))
        return false;
    return !(finderInfoFlagsAtPath(path) & platform::FinderFlagIsInvisible);
}

bool fileHasResourceForkAtPath(const QString& path)
{
    return platform::resourceForkSize(path, nullptr).value_or(0) != 0;
}

QString finderCommentAtPath(const QString& path)
{
    const auto data = platform::extendedAttribute(path, QString::fromLatin1(FinderCommentAttributeName), nullptr);
    if (!data)
        return QString();
    const platform::Value value = platform::propertyListFromData(*data, nullptr, nullptr);
    return value.isString() ? value.toString() : QString();
}

platform::ErrorPtr setFinderCommentAtPath(const QString& comment, const QString& path)
{
    platform::ErrorPtr error;
    const QString name = QString::fromLatin1(FinderCommentAttributeName);
    if (comment.isEmpty()) {
        if (!platform::removeExtendedAttribute(path, name, &error) && error->code() != ENODATA)
            return error;
        return nullptr;
    }
    const QByteArray data = platform::dataFromPropertyList(platform::Value(comment), platform::PropertyListFormat::Binary,
                                                           &error);
    if (data.isEmpty())
        return error;
    if (!platform::setExtendedAttribute(path, name, data, &error))
        return error;
    return nullptr;
}

std::shared_ptr<CUHandleData> iconFamilyDataAtPath(const QString& path)
{
    const auto bytes = platform::resourceFork(path, nullptr);
    const auto fork = bytes ? platform::resourcefork::parse(*bytes) : std::nullopt;
    const auto* icon = fork ? fork->find(customIconResourceType, CustomIconResourceID) : nullptr;
    return icon ? std::make_shared<CUHandleData>(icon->data) : nullptr;
}

bool setIconFamilyData(const QByteArray& iconFamily, const QString& path)
{
    auto file = CUResourceFile::open(path, false, true);
    if (!file || !file->openResFile())
        return false;
    if (auto existing = file->resourceForID(CustomIconResourceID, customIconResourceType)) {
        existing->resourceData()->setBytes(iconFamily);
        existing->markResourceChanged();
    } else if (!file->createResourceWithID(CustomIconResourceID, customIconResourceType, QString(), iconFamily)) {
        return false;
    }
    if (!file->updateResourceFile())
        return false;
    return !setFinderInfoFlags(finderInfoFlagsAtPath(path) | platform::FinderFlagHasCustomIcon, path);
}
