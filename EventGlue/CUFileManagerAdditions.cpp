#include "EventGlue/CUFileManagerAdditions.h"

#include "EventGlue/CUFileCopyOperation.h"
#include "EventGlue/EventGlueStrings.h"
#include "Platform/Files/FileCopy.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Files/ExtendedAttributes.h"
#include "Platform/Files/FinderInfo.h"
#include "Platform/Files/ResourceFork.h"
#include "Platform/Foundation/PropertyList.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QFileInfo>

#include <cerrno>
#include <system_error>
#include <thread>

namespace {

constexpr std::uint16_t finderFlagIsStationery = 0x0800;
constexpr platform::FourCharCode customIconResourceType(0x69636E73);  // 'icns'
constexpr std::int32_t finderFlagsFileNotFoundStatus = -43;
constexpr std::int32_t finderFlagsIOFailureStatus = -36;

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
            return finderFlagsError(path, finderFlagsFileNotFoundStatus);
        if (!failure || failure->code() != ENODATA)
            return finderFlagsError(path, finderFlagsIOFailureStatus);
        info = QByteArray(platform::FinderInfoSize, '\0');
    }
    platform::setFinderFlagsInInfo(&*info, flags);
    if (!platform::setFinderInfo(path, *info, &failure))
        return finderFlagsError(path, failure->code() == ENOENT ? finderFlagsFileNotFoundStatus : finderFlagsIOFailureStatus);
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

namespace {

// One delegate copy: runs the copy and turns its progress into callbacks.
platform::Value runDelegateCopy(const QString& source, const QString& destination, std::int32_t options,
                                const std::shared_ptr<CUFileManagerCopyDelegate>& delegate,
                                const platform::Value& context)
{
    std::optional<platform::Value> result;
    bool preflightTold = false;
    platform::CopyOptions copy;
    copy.existing = (options & CUFileCopyOperation::OverwriteDestination) ? platform::ExistingDestination::Replace
                                                                          : platform::ExistingDestination::Fail;
    copy.preflight = !(options & CUFileCopyOperation::SkipPreflight);
    platform::ValueDictionary last;
    copy.progress = [&](const platform::CopyProgress& progress) {
        last[CUFileCopyOperation::BytesCompleteKey] = platform::Value::unsignedInteger(progress.bytesCopied);
        if (progress.totalBytes)
            last[CUFileCopyOperation::TotalBytesKey] = platform::Value::unsignedInteger(*progress.totalBytes);
        if (copy.preflight && !preflightTold) {
            preflightTold = true;
            delegate->fileManagerDidBeginPreflight(context);
            return;
        }
        if (!result)
            result = delegate->fileManagerIsCopyingPath(source, last, context);
    };
    // A callback's answer ends the wait: the copy stops, and no later report goes out.
    copy.isCancelled = [&] { return result.has_value(); };
    platform::ErrorPtr failure;
    const bool copied = platform::copyItem(source, destination, copy, &failure);
    if (result)
        return *result;
    if (copied) {
        delegate->fileManagerDidFinishCopying(source, last, context);
        return platform::Value();
    }
    const std::int32_t status = failure->domain() == platform::OSStatusErrorDomain
        ? std::int32_t(failure->code())
        : CUFileCopyOperation::GeneralFailureStatus;
    if (auto answer = delegate->fileManagerDidEncounterError(status, source, context); answer)
        return *answer;
    delegate->fileManagerDidFinishCopying(source, last, context);
    // Nobody said it failed: the call does.
    return platform::Error::valueFromError(carbonError(
        status, ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("CUFileCopyOperation.generalError"),
                    QStringLiteral("The file at %@ could not be copied because an error occurred (%d)"), source,
                    status)));
}

} // namespace

platform::Value duplicatePath(const QString& source, const QString& destination, std::int32_t options,
                              const std::shared_ptr<CUFileManagerCopyDelegate>& delegate,
                              const platform::Value& context)
{
    const auto failed = [](const platform::ErrorPtr& error) { return platform::Error::valueFromError(error); };
    QString folder = destination;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    folder = folder.left(std::max<qsizetype>(folder.lastIndexOf(u'/'), 1));
    if (options & CUFileCopyOperation::CreateDestinationFolder) {
        platform::FileManager manager;
        if (platform::ErrorPtr error = createDirectoryAtPath(manager, folder))
            return failed(error);
    }
    if (!QFileInfo::exists(source) && !QFileInfo(source).isSymLink())
        return failed(appError(-1, ZRLocalizedStringWithDefaultValue(
                                       QStringLiteral("NSFileManager-CUAdditions.duplicatePath.duplisourceMissingError"),
                                       QStringLiteral("The file for the source path %@ is missing"), source)));
    if (!QFileInfo(folder).isDir())
        return failed(appError(-1, ZRLocalizedStringWithDefaultValue(
                                       QStringLiteral("NSFileManager-CUAdditions.duplicatePath.destFileRefError"),
                                       QStringLiteral("Could not create file reference for destination path %@"),
                                       destination)));
    const auto listener = delegate ? delegate : std::make_shared<CUFileManagerCopyDelegate>();
    if (options & CUFileCopyOperation::DoNotWait) {
        try {
            std::thread([=] { runDelegateCopy(source, destination, options, listener, context); }).detach();
        } catch (const std::system_error&) {
            return failed(appError(-1, ZRLocalizedStringWithDefaultValue(
                                           QStringLiteral("NSFileManager-CUAdditions.duplicatePath.createOperationError"),
                                           QStringLiteral("Could not create file operation object"))));
        }
        return platform::Value();
    }
    return runDelegateCopy(source, destination, options, listener, context);
}
