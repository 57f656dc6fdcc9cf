#include "Varnel/Source/VLManagedObject/VLImageFile.h"

#include "EventGlue/CUAlias.h"
#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Imaging/ImageProperties.h"
#include "Varnel/Source/Model/VLDateFormatterAdditions.h"
#include "Varnel/Source/VLManagedObject/VLImageFileDiskAccess.h"

#include <algorithm>
#include <chrono>
#include <semaphore>

namespace {

// One timed check: the state it answers into and the signal its caller waits
// for. Held by the check itself, so nothing it touches goes away before it ends.
struct VLImageFileTimedCheck {
    explicit VLImageFileTimedCheck(std::shared_ptr<VLImageFileExistenceState> s) : state(std::move(s)) {}
    std::shared_ptr<VLImageFileExistenceState> state;
    std::binary_semaphore answered{0};
};

// The wait of a timed check; a negative or not-a-number limit waits not at all,
// and a huge one is kept within what the clock can add.
std::chrono::nanoseconds imageFileTimedCheckWait(double seconds)
{
    if (!(seconds > 0))
        return std::chrono::nanoseconds(0);
    constexpr double longest = 365.0 * 24 * 3600;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(seconds, longest) * 1e9));
}

} // namespace

const platform::EntityClass& VLImageFile::staticClass()
{
    static const platform::EntityClass cls(
        platform::ClassBuilder<VLImageFile>(QStringLiteral("VLImageFile"))
            .attribute<&VLImageFile::typeIdentifier>(QStringLiteral("typeIdentifier")),
        &platform::makeManagedObject<VLImageFile>);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLImageFile);

VLImageFile::VLImageFile() : m_existence(std::make_shared<VLImageFileExistenceState>()) {}

std::int32_t VLImageFile::storedImageType(std::int32_t databaseImageType)
{
    return databaseImageType == VLImageFileKindVersion8Original ? VLImageFileKindOriginal : databaseImageType;
}

void VLImageFile::awakeFromFetch()
{
    VLImageFileBase::awakeFromFetch();
    m_existence = std::make_shared<VLImageFileExistenceState>();
}

void VLImageFile::awakeFromInsert()
{
    VLImageFileBase::awakeFromInsert();
    m_existence = std::make_shared<VLImageFileExistenceState>();
}

platform::ErrorPtr VLImageFile::resolveAliasPath()
{
    if (aliasPath().isNull())
        return nullptr;
    const QString current = path();
    if (current.isEmpty() || !CUAlias::isAliasFileFromPath(current))
        return nullptr;
    platform::ErrorPtr error;
    const QString target = CUAlias::pathFromAliasFile(current, false, &error);
    if (error || target.isEmpty())
        return error;
    setAliasPath(current);
    setPath(target);
    return nullptr;
}

bool VLImageFile::fileExists()
{
    const VLImageFileExistence known = m_existence->load();
    if (known == VLImageFileExistence::Exists || known == VLImageFileExistence::Missing)
        return known == VLImageFileExistence::Exists;
    resolveAliasPath();  // a file whose alias does not resolve is looked for where it was
    const bool exists = VLImageFileDiskAccess::current()->fileExistsAtPath(path());
    m_existence->store(exists ? VLImageFileExistence::Exists : VLImageFileExistence::Missing);
    return exists;
}

VLImageFileExistence VLImageFile::existenceWithTimeout(double seconds)
{
    const VLImageFileExistence known = m_existence->load();
    if (known != VLImageFileExistence::Unchecked)
        return known;

    resolveAliasPath();
    m_existence->store(VLImageFileExistence::CheckRunning);
    auto check = std::make_shared<VLImageFileTimedCheck>(m_existence);
    platform::DispatchQueue::global(platform::DispatchQueue::Priority::Default)
        ->async([check, access = VLImageFileDiskAccess::current(), checkedPath = path()] {
            const bool exists = access->timedCheckFileExistsAtPath(checkedPath);
            check->state->store(exists ? VLImageFileExistence::Exists : VLImageFileExistence::Missing);
            check->answered.release();
        });
    if (check->answered.try_acquire_for(imageFileTimedCheckWait(seconds)))
        return check->state->load();
    return VLImageFileExistence::CheckRunning;
}

bool VLImageFile::fileExistsForDisplayWithTimeout(double seconds)
{
    return existenceWithTimeout(seconds) != VLImageFileExistence::Missing;
}

void VLImageFile::fetchFileAttributes()
{
    if (m_fetchedAttributes || !fileExists())
        return;
    const VLImageFileDiskAttributes attributes = VLImageFileDiskAccess::current()->attributesOfFileAtPath(path());
    // A size that could not be read leaves a stored one alone, and the size
    // already stored is not stored again as a change.
    if (attributes.fileSize && attributes.fileSize != VLImageFileBase::fileSize())
        setFileSize(attributes.fileSize);
    m_modificationDate = attributes.modificationDate;
    m_fetchedAttributes = true;
}

std::optional<std::int64_t> VLImageFile::fileSize() const
{
    if (const auto stored = VLImageFileBase::fileSize())
        return stored;
    // Read once from the disk and stored: a size is part of the object's values.
    const_cast<VLImageFile*>(this)->fetchFileAttributes();
    return VLImageFileBase::fileSize();
}

std::optional<platform::Date> VLImageFile::modificationDate()
{
    if (!m_modificationDate)
        fetchFileAttributes();
    return m_modificationDate;
}

std::optional<platform::Date> VLImageFile::photoDate()
{
    if (m_photoDate || path().isEmpty())
        return m_photoDate;
    const QString text = platform::ImageProperties::exifDateTimeOriginal(path());
    if (text.isEmpty())
        return std::nullopt;
    const auto parsed = vl_dateFromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!parsed)
        return std::nullopt;
    const int offset = platform::TimeZone::system().secondsFromGMT(*parsed);
    m_photoDate = platform::Date(parsed->timeIntervalSinceReferenceDate() + offset);
    return m_photoDate;
}

QString VLImageFile::typeIdentifier() const
{
    using namespace platform;
    const QString code = FourCharCode(static_cast<std::uint32_t>(imageFormatValue())).toString();
    QString identifier = TypeIdentifier::preferredIdentifierForTag(TypeTagClass::OSType, code);
    if (identifier.isEmpty() || TypeIdentifier::isDynamic(identifier))
        identifier = TypeIdentifier::preferredIdentifierForTag(TypeTagClass::FilenameExtension, pathExtension(path()));
    return identifier;
}
