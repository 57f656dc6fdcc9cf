#include "Varnel/Source/Readers/VLXMLLoadOperation.h"

#include "Varnel/Source/Readers/VLAlbumDataPhotoListHider.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLEntityDescriptionAdditions.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLDateFilter.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPhotoAttributeFilter.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRStringAdditions.h"
#include "ZRFoundation/ZRValueTransformerAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListReader.h"
#include "Platform/Foundation/RegularFile.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <unistd.h>

namespace vlxmlloadoperation {

using platform::Value;
using platform::ValueDictionary;

const QString PhotoEntity = QStringLiteral("VLPhoto");
const QString DateKey = QStringLiteral("date");
const QString GuidKey = QStringLiteral("guid");
const QString VisibleKey = QStringLiteral("visible");
const QString LocalDateKey = QStringLiteral("DateAsTimerInterval");
const QString GMTDateKey = QStringLiteral("DateAsTimerIntervalGMT");
const QString EventEntity = QStringLiteral("VLEvent");
const QString SmartAlbumEntity = QStringLiteral("VLSmartAlbum");

constexpr std::int64_t TrashAlbumID = 999004;

// An identifier from a number or a text of digits; none for any other value
// and for numbers that are no whole 64-bit value.
std::optional<std::int64_t> identifierFromValue(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Integer:
        if (!platform::isSigned(value.integerKind())
            && value.toUInt64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.toInt64();
    case Value::Kind::Float:
    case Value::Kind::Double: {
        const double number = value.toDouble();
        // 2^63 is the first double beyond the signed range.
        if (!std::isfinite(number) || number != std::trunc(number) || number < -9.2233720368547758e18
            || number >= 9.2233720368547758e18)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    case Value::Kind::String: {
        bool ok = false;
        const qlonglong number = value.string().toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        return number;
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> identifierFromKey(const QString& key)
{
    return identifierFromValue(Value(key));
}

// Photos, events and albums: the photo application's keys are positive
// 32-bit numbers. Containers keep their children's ids in 32 bits, and the
// visibility vectors grow to the largest photo id, so a larger id from the
// file is refused rather than stored. Negative ids are the snapshot's own
// temporary ones.
std::optional<std::int64_t> objectIdentifierFromValue(const Value& value)
{
    const std::optional<std::int64_t> id = identifierFromValue(value);
    if (!id || *id <= 0 || *id > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return id;
}

bool fitsUnsigned32(std::int64_t id)
{
    return id >= 0 && id <= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max());
}

// "{{x, y}, {w, h}}" with finite numbers that fit a float; none otherwise.
struct FaceRect {
    float x, y, width, height;
};

// The photo application writes rectangles of a few dozen characters; a longer
// one is refused unread.
constexpr qsizetype MaximumRectangleLength = 256;

// Skips blanks, then takes `expected`.
bool takeRectangleCharacter(QStringView text, qsizetype* at, char16_t expected)
{
    while (*at < text.size() && text[*at].isSpace())
        ++*at;
    if (*at >= text.size() || text[*at] != expected)
        return false;
    ++*at;
    return true;
}

bool isRectangleDigit(QStringView text, qsizetype at)
{
    return at < text.size() && text[at] >= u'0' && text[at] <= u'9';
}

// Skips blanks, then takes a number: a sign, digits with a fraction (at least
// one digit in all) and an exponent, each but the digits optional. Read by hand
// in one pass: a pattern of optional parts backtracks on a long string.
bool takeRectangleNumber(QStringView text, qsizetype* at, double* number)
{
    while (*at < text.size() && text[*at].isSpace())
        ++*at;
    const qsizetype start = *at;
    if (*at < text.size() && (text[*at] == u'-' || text[*at] == u'+'))
        ++*at;
    qsizetype digits = 0;
    for (; isRectangleDigit(text, *at); ++*at)
        ++digits;
    if (*at < text.size() && text[*at] == u'.') {
        ++*at;
        for (; isRectangleDigit(text, *at); ++*at)
            ++digits;
    }
    if (digits == 0)
        return false;
    if (*at < text.size() && (text[*at] == u'e' || text[*at] == u'E')) {
        qsizetype exponent = *at + 1;
        if (exponent < text.size() && (text[exponent] == u'-' || text[exponent] == u'+'))
            ++exponent;
        if (isRectangleDigit(text, exponent)) {
            for (*at = exponent; isRectangleDigit(text, *at);)
                ++*at;
        }
    }
    *number = text.mid(start, *at - start).toDouble();
    return true;
}

std::optional<FaceRect> rectFromString(const Value& value)
{
    if (!value.isString() || value.string().size() > MaximumRectangleLength)
        return std::nullopt;
    const QStringView text(value.string());
    qsizetype at = 0;
    double parts[4];
    const bool wellFormed = takeRectangleCharacter(text, &at, u'{') && takeRectangleCharacter(text, &at, u'{')
        && takeRectangleNumber(text, &at, &parts[0]) && takeRectangleCharacter(text, &at, u',')
        && takeRectangleNumber(text, &at, &parts[1]) && takeRectangleCharacter(text, &at, u'}')
        && takeRectangleCharacter(text, &at, u',') && takeRectangleCharacter(text, &at, u'{')
        && takeRectangleNumber(text, &at, &parts[2]) && takeRectangleCharacter(text, &at, u',')
        && takeRectangleNumber(text, &at, &parts[3]) && takeRectangleCharacter(text, &at, u'}')
        && takeRectangleCharacter(text, &at, u'}');
    while (at < text.size() && text[at].isSpace())
        ++at;
    if (!wellFormed || at != text.size())
        return std::nullopt;
    FaceRect rect{};
    float* fields[4] = {&rect.x, &rect.y, &rect.width, &rect.height};
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(parts[i]) || std::fabs(parts[i]) > std::numeric_limits<float>::max())
            return std::nullopt;
        *fields[i] = static_cast<float>(parts[i]);
    }
    return rect;
}

// What a failed read of the file says underneath error 1300.
platform::ErrorPtr fileReadError(int code, const QString& path)
{
    const std::int64_t cocoaCode = code == ENOENT || code == ENOTDIR ? platform::CocoaError::FileReadNoSuchFile
        : code == EACCES || code == EPERM                            ? platform::CocoaError::FileReadNoPermission
                                                                     : platform::CocoaError::FileReadUnknown;
    const QString name = QFileInfo(path).fileName();
    const QString text = cocoaCode == platform::CocoaError::FileReadNoSuchFile
        ? QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name)
        : cocoaCode == platform::CocoaError::FileReadNoPermission
        ? QStringLiteral("The file “%1” couldn’t be opened because you don’t have permission to view it.").arg(name)
        : QStringLiteral("The file “%1” couldn’t be opened.").arg(name);
    return cocoaError(static_cast<std::int32_t>(cocoaCode), text);
}

// Whether the file can be opened for reading; else the errno of the failure.
// Only a regular file can be read: a pipe or a device named AlbumData.xml
// would block the read or never end it.
bool canReadFile(const QString& path, int* errorCode)
{
    const int fd = platform::openRegularFileForReading(path);
    if (fd < 0) {
        *errorCode = errno;
        return false;
    }
    ::close(fd);
    return true;
}

std::optional<platform::Date> dateFromValue(const Value& value)
{
    if (!value.isDate())
        return std::nullopt;
    return value.toDate();
}

// One calendar year before `date` in the system time zone.
platform::Date oneYearBefore(platform::Date date)
{
    const platform::TimeZone zone = platform::TimeZone::system();
    const int offset = zone.secondsFromGMT(date);
    const double seconds = date.timeIntervalSinceReferenceDate();
    const double fraction = seconds - std::floor(seconds);
    // Local wall-clock fields held as UTC fields, moved back one year.
    QDateTime local = platform::Date(std::floor(seconds) + offset).toQDateTime();
    local = local.addYears(-1);
    const platform::Date localThen = platform::Date::fromQDateTime(local);
    const int offsetThen = zone.secondsFromGMT(localThen.addingTimeInterval(-offset));
    return localThen.addingTimeInterval(fraction - offsetThen);
}

} // namespace vlxmlloadoperation

using platform::Value;
using platform::ValueDictionary;

// ---- class

const VLArchiveLoadOperationClass& VLXMLLoadOperation::staticClass()
{
    static const VLArchiveLoadOperationClassFor<VLXMLLoadOperation> cls(
        platform::ClassBuilder<VLXMLLoadOperation>(QStringLiteral("VLXMLLoadOperation")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLXMLLoadOperation);

VLXMLLoadOperation::VLXMLLoadOperation() = default;
VLXMLLoadOperation::~VLXMLLoadOperation() = default;

std::int64_t VLXMLLoadOperation::scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive)
{
    (void)archive;
    return 1;
}

platform::FourCharCode VLXMLLoadOperation::containerTypeForAlbumType(const QString& albumType)
{
    static const QHash<QString, platform::FourCharCode> table = {
        {QStringLiteral("Regular"), platform::fourCC("albm")},
        {QStringLiteral("Smart"), platform::fourCC("smrt")},
        {QStringLiteral("Folder"), platform::fourCC("fldr")},
        {QStringLiteral("Special Roll"), platform::fourCC("lstR")},
        {QStringLiteral("Special Month"), platform::fourCC("lstM")},
        {QStringLiteral("Book"), platform::fourCC("book")},
        {QStringLiteral("Published"), platform::fourCC("pubs")},
        {QStringLiteral("Slideshow"), platform::fourCC("slds")},
        {QStringLiteral("Subscribed"), platform::fourCC("subs")},
        {QStringLiteral("Photocasts"), platform::fourCC("subc")},
        {QStringLiteral("Shelf"), platform::fourCC("flag")},
        {QStringLiteral("Selected Event Album"), platform::fourCC("sevt")},
        {QStringLiteral("Flagged"), platform::fourCC("flag")},
    };
    return table.value(albumType, platform::FourCharCode(0));
}

// ---- attaching and copying

void VLXMLLoadOperation::setArchive(const std::weak_ptr<VLArchive>& archive)
{
    VLArchiveLoadOperation::setArchive(archive);
    const auto snapshot = archive.lock();
    if (const auto library = snapshot ? snapshot->library() : nullptr)
        m_albumDataURL = QUrl::fromLocalFile(library->albumXMLPath());
}

std::shared_ptr<VLArchiveLoadOperation> VLXMLLoadOperation::copyWithZone() const
{
    auto copy = std::static_pointer_cast<VLXMLLoadOperation>(VLArchiveLoadOperation::copyWithZone());
    copy->m_albumDataURL = m_albumDataURL;
    return copy;
}

std::optional<platform::Date> VLXMLLoadOperation::archiveModificationDate() const
{
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    if (!library)
        return std::nullopt;
    const std::optional<platform::FileStatus> status =
        VLFileManager::currentThreadFileManager().fileManager().statusOfItemAtPath(library->albumXMLPath(), true,
                                                                                   nullptr);
    if (!status)
        return std::nullopt;
    return status->modificationDate;
}

// ---- opening the file

platform::ErrorPtr VLXMLLoadOperation::archiveWillLoad()
{
    if (m_albumDataURL.isEmpty()) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to use an XML load operation with no album data URL"));
    }
    using Kind = platform::PropertyListReader::Kind;
    m_albumData.reset();
    m_eventNames.clear();
    m_eventEntryDates.clear();
    m_loadedPhotoIDs.clear();
    m_photosInAlbums.reset();
    m_archivePath.clear();
    m_albumDataVersion.reset();
    m_photoListEntry = -1;
    m_repeatedPhotoKeys.clear();
    m_keyImageFaces.clear();
    m_keyImageFallbacks.clear();
    m_firstPhotoDates.clear();

    const QString path = m_albumDataURL.toLocalFile();
    m_albumDataIdentity = platform::fileStampAtPath(path);
    platform::PropertyListReader reader;
    int readErrno = 0;
    platform::ErrorPtr openError;
    if (!vlxmlloadoperation::canReadFile(path, &readErrno) || !reader.openFile(path, &openError)) {
        const auto snapshot = archive();
        const auto library = snapshot ? snapshot->library() : nullptr;
        const QString description = ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLXMLLoadOperation.albumDataReadError"),
            QStringLiteral("The album data file for the library “%@” could not be read "),
            library ? Value(library->name()) : Value());
        return ZRError::errorWithDomain(VLErrorDomain, 1300, description, QString(), std::nullopt, nullptr,
                                        vlxmlloadoperation::fileReadError(readErrno ? readErrno : EIO, path), false);
    }

    // The whole file is read and checked here, as a whole parse would, but
    // of the photo list only its keys are kept.
    const QString photoListKey = QStringLiteral("Master Image List");
    auto entries = std::make_shared<ValueDictionary>();
    QHash<QString, int> photoKeyCounts;
    int photoListsMet = 0;
    const auto check = [&](platform::PropertyListReader& reader) {
        entries->clear();
        photoKeyCounts.clear();
        photoListsMet = 0;
        m_photoListEntry = -1;
        const Kind rootKind = reader.next();
        if (rootKind == Kind::Dictionary) {
            int entryIndex = 0;
            for (Kind kind = reader.next(); kind != Kind::End; kind = reader.next(), ++entryIndex) {
                const QString key = reader.key();
                if (key == photoListKey && kind == Kind::Dictionary) {
                    // A later list replaces an earlier one, as in a dictionary.
                    entries->erase(key);
                    photoKeyCounts.clear();
                    m_photoListEntry = entryIndex;
                    ++photoListsMet;
                    for (Kind photo = reader.next(); photo != Kind::End; photo = reader.next()) {
                        ++photoKeyCounts[reader.key()];
                        if (photo == Kind::Dictionary || photo == Kind::Array)
                            reader.skip();
                    }
                    continue;
                }
                if (key == photoListKey)
                    m_photoListEntry = -1;
                Value value = reader.value();
                if (reader.hasFailed())
                    break;
                entries->insert_or_assign(key, std::move(value));
            }
        } else if (rootKind == Kind::Array) {
            reader.skip();
        }
        return rootKind;
    };

    // First with the photo list's entries left to the photo stage; again over
    // the whole file when that cannot be trusted or finds a fault (whose
    // place only the whole file tells).
    Kind rootKind = Kind::End;
    bool checked = false;
    if (const int fd = platform::openRegularFileForReading(path); fd >= 0) {
        char head[8] = {};
        if (::pread(fd, head, sizeof head, 0) == qint64(sizeof head) && std::memcmp(head, "bplist00", 8) != 0) {
            VLAlbumDataPhotoListHider hider(fd, VLAlbumDataPhotoListHider::Entries::KeysKept);
            platform::PropertyListReader hidden;
            hidden.openSource([&hider](char* buffer, qint64 size) { return hider.read(buffer, size); }, path);
            rootKind = check(hidden);
            if (hidden.finish() && hider.isTrustworthy()
                && hider.lists().size() == std::size_t(photoListsMet)) {
                checked = true;
                if (m_photoListEntry >= 0)
                    photoKeyCounts = hider.lists().back();
            }
        }
        ::close(fd);
    }
    if (!checked) {
        rootKind = check(reader);
        if (!reader.finish())
            return malformedFileError(reader.error());
    }
    if (rootKind != Kind::Dictionary) {
        return malformedFileError(platform::Error::create(
            platform::CocoaErrorDomain, platform::CocoaError::PropertyListReadCorrupt,
            {{platform::LocalizedFailureReasonErrorKey, Value(QStringLiteral("The top level of the file is no dictionary."))}}));
    }
    m_albumData = std::move(entries);
    for (auto it = photoKeyCounts.cbegin(); it != photoKeyCounts.cend(); ++it) {
        if (it.value() > 1)
            m_repeatedPhotoKeys.insert(it.key(), it.value());
    }
    setExpectedPhotoCount(m_photoListEntry >= 0 ? std::uint64_t(photoKeyCounts.size()) : 0);
    photoKeyCounts = {};

    const Value archivePathValue = rootValue(QStringLiteral("Archive Path"));
    if (archivePathValue.isString())
        m_archivePath = archivePathValue.string();
    const Value versionValue = rootValue(QStringLiteral("Application Version"));
    if (versionValue.isString())
        m_albumDataVersion = ZRVersionNumber::versionWithString(versionValue.string());
    // The library's own version (read before this hook) wins: the file says
    // "9.4" for iPhoto 9.5 and 9.6 libraries.
    if (!versionNumber() && m_albumDataVersion)
        setVersionNumber(m_albumDataVersion);
    indexEventNames();

    // What the albums of an iPhoto 9 file list: a photo none holds, not even
    // the library album, is in the trash. The events' entries among them
    // count for nothing: a version keeps its project in the trash.
    const auto nine = versionNumber() ? versionNumber() : m_albumDataVersion;
    if (nine && nine->compare(QStringLiteral("9")) != platform::ComparisonResult::OrderedAscending) {
        QSet<std::int64_t> listed;
        bool libraryAlbum = false;
        for (const Value& album : rootValue(QStringLiteral("List of Albums")).array()) {
            if (!album.isDictionary() || album.value(QStringLiteral("Album Type")) == Value(QStringLiteral("Event")))
                continue;
            libraryAlbum = libraryAlbum || album.contains(QStringLiteral("Master"));
            for (const Value& id : album.value(QStringLiteral("KeyList")).array()) {
                if (const std::optional<std::int64_t> photoID = vlxmlloadoperation::identifierFromValue(id))
                    listed.insert(*photoID);
            }
        }
        if (libraryAlbum)
            m_photosInAlbums = std::move(listed);
    }
    // Events' instants from their Event entries among the albums.
    for (const Value& album : rootValue(QStringLiteral("List of Albums")).array()) {
        const Value guid = album.value(QStringLiteral("GUID"));
        const Value earliest = album.value(QStringLiteral("ProjectEarliestDateAsTimerInterval"));
        if (guid.isString() && earliest.isNumber() && earliest.kind() != Value::Kind::Boolean)
            m_eventEntryDates.insert(guid.string(), earliest);
    }
    // The first photo of each roll: its two dates may date the event.
    for (const Value& roll : rootValue(QStringLiteral("List of Rolls")).array()) {
        const Value keyList = roll.value(QStringLiteral("KeyList"));
        if (!keyList.isArray() || keyList.array().empty())
            continue;
        if (const std::optional<std::int64_t> firstID = vlxmlloadoperation::identifierFromValue(keyList.array().front()))
            m_firstPhotoDates.insert(QString::number(*firstID), {});
    }
    return nullptr;
}

platform::ErrorPtr VLXMLLoadOperation::malformedFileError(const platform::ErrorPtr& parseError) const
{
    QString message = parseError ? parseError->localizedFailureReason() : QString();
    if (message.isEmpty() && parseError)
        message = parseError->localizedDescription();
    return readerError(1300, ZRLocalizedStringWithDefaultValue(
                              QStringLiteral("VLXMLLoadOperation.albumDataMalformedError"),
                              QStringLiteral("The album data file for this library is malformed.\n%@"), message));
}

platform::ErrorPtr VLXMLLoadOperation::archiveDidLoad()
{
    m_albumData.reset();
    m_loadedPhotoIDs.clear();
    m_photosInAlbums.reset();
    m_eventEntryDates.clear();
    m_repeatedPhotoKeys.clear();
    m_keyImageFaces.clear();
    m_keyImageFallbacks.clear();
    m_firstPhotoDates.clear();
    return nullptr;
}

Value VLXMLLoadOperation::rootValue(const QString& key) const
{
    if (!m_albumData)
        return Value();
    const auto found = m_albumData->find(key);
    return found != m_albumData->end() ? found->second : Value();
}

void VLXMLLoadOperation::refuseValue(const QString& what, std::int64_t ownerID, const Value& value)
{
    logInfoString(platform::format(QStringLiteral("Skipping %@ %@ of %lld in the album data file"), what,
                                   value.description(), static_cast<long long>(ownerID)));
}

std::vector<std::int64_t> VLXMLLoadOperation::unsigned32IDs(const Value& list, const QString& what,
                                                            std::int64_t ownerID)
{
    std::vector<std::int64_t> ids;
    if (!list.isArray())
        return ids;
    ids.reserve(list.array().size());
    for (const Value& element : list.array()) {
        const std::optional<std::int64_t> id = vlxmlloadoperation::identifierFromValue(element);
        if (id && vlxmlloadoperation::fitsUnsigned32(*id))
            ids.push_back(*id);
        else
            refuseValue(what, ownerID, element);
    }
    return ids;
}

void VLXMLLoadOperation::indexEventNames()
{
    m_eventNames.clear();
    const auto version = m_albumDataVersion ? m_albumDataVersion : versionNumber();
    const bool rollKeys =
        !version || version->compare(QStringLiteral("7.0")) != platform::ComparisonResult::OrderedAscending;
    const QString idKey = rollKeys ? QStringLiteral("RollID") : QStringLiteral("AlbumId");
    const QString nameKey = rollKeys ? QStringLiteral("RollName") : QStringLiteral("AlbumName");
    const Value rolls = rootValue(QStringLiteral("List of Rolls"));
    for (const Value& roll : rolls.array()) {
        if (!roll.isDictionary() || !roll.contains(idKey))
            continue;
        const std::optional<std::int64_t> id = vlxmlloadoperation::identifierFromValue(roll.value(idKey));
        const Value name = roll.value(nameKey);
        if (id && name.isString())
            m_eventNames.insert(*id, name.string());
    }
}

// ---- attribute values

const VLXMLLoadOperation::XMLAttribute& VLXMLLoadOperation::xmlAttribute(const QString& key,
                                                                         const platform::EntityDescription& entity)
{
    QHash<QString, XMLAttribute>& byKey = m_xmlAttributes[entity.name()];
    auto found = byKey.find(key);
    if (found == byKey.end()) {
        XMLAttribute attribute{XMLKeyForKey(entity, key), nullptr, false, false};
        const auto described = entity.attributesByName().find(key);
        const platform::AttributeType type = described != entity.attributesByName().end()
            ? described->second->attributeType()
            : platform::AttributeType::Undefined;
        // Dates are stored as seconds: anything but a number is of the wrong kind.
        attribute.numberOnly = type == platform::AttributeType::Date;
        attribute.integer = type == platform::AttributeType::Integer16 || type == platform::AttributeType::Integer32
            || type == platform::AttributeType::Integer64;
        const QString transformerName = XMLValueTransformerNameForKey(entity, key);
        if (!attribute.key.isEmpty() && !transformerName.isEmpty())
            attribute.transformer = zr_valueTransformerWithDynamicName(transformerName);
        found = byKey.insert(key, attribute);
    }
    return found.value();
}

Value VLXMLLoadOperation::objectAttributeForKey(const QString& key, const platform::EntityDescription& entity,
                                                const ValueDictionary& info)
{
    const XMLAttribute& attribute = xmlAttribute(key, entity);
    if (attribute.key.isEmpty())
        return Value();
    const auto found = info.find(attribute.key);
    Value value = found != info.end() ? found->second : Value();
    if (attribute.numberOnly && value.hasValue() && (!value.isNumber() || value.kind() == Value::Kind::Boolean))
        return Value();
    if (attribute.integer && value.isString()) {
        const std::optional<std::int64_t> number = vlxmlloadoperation::identifierFromValue(value);
        value = number ? Value(*number) : Value();
    }
    if (attribute.transformer)
        value = attribute.transformer->transformedValue(value);
    return value;
}

Value VLXMLLoadOperation::dateAttributeFromKey(const QString& attributeKey, const platform::EntityDescription& entity,
                                              const ValueDictionary& info, const QString& xmlKey)
{
    const auto found = info.find(xmlKey);
    if (found == info.end() || !found->second.isNumber() || found->second.kind() == Value::Kind::Boolean)
        return Value();
    const XMLAttribute& attribute = xmlAttribute(attributeKey, entity);
    return attribute.transformer ? attribute.transformer->transformedValue(found->second) : found->second;
}

QString VLXMLLoadOperation::fixPhotoPath(const QString& path) const
{
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    if (path.isEmpty() || !library || m_archivePath.isEmpty())
        return path;
    const QString libraryPath = library->path();
    if (containsPath(libraryPath, path) || !containsPath(m_archivePath, path))
        return path;
    const QString below = relativePathForBasePath(path, m_archivePath);
    return below.isEmpty() ? libraryPath : platform::stringByAppendingPathComponent(libraryPath, below);
}

// ---- keywords and named faces

platform::ErrorPtr VLXMLLoadOperation::loadKeywords()
{
    const Value keywords = rootValue(QStringLiteral("List of Keywords"));
    for (const auto& [key, name] : keywords.dictionary()) {
        const std::optional<std::int64_t> id = vlxmlloadoperation::identifierFromKey(key);
        if (!id) {
            refuseValue(QStringLiteral("keyword"), 0, Value(key));
            continue;
        }
        createOrUpdateKeywordWithID(*id, name.isString() ? name.string() : QString(), QString());
    }
    return nullptr;
}

platform::ErrorPtr VLXMLLoadOperation::loadNamedFaces()
{
    const Value faces = rootValue(QStringLiteral("List of Faces"));
    // A key photo is named by its GUID (iPhoto 9) or its id (older files).
    // GUIDs are matched as the photo stage meets the photos: until then a
    // face keeps the id its "key image" gives in itself, if any.
    for (const auto& entry : faces.dictionary()) {
        const QString& key = entry.first;
        const Value& info = entry.second;
        const std::optional<std::int64_t> id = vlxmlloadoperation::identifierFromKey(key);
        if (!id || !info.isDictionary()) {
            refuseValue(QStringLiteral("face"), 0, Value(key));
            continue;
        }
        VLNamedFace* face = namedFaceForID(*id, true);
        const Value name = info.value(QStringLiteral("name"));
        face->setName(name.isString() ? name.string() : QString());
        const Value order = info.value(QStringLiteral("Order"));
        const std::optional<std::int64_t> manualOrder = vlxmlloadoperation::identifierFromValue(order);
        if (manualOrder && *manualOrder >= std::numeric_limits<std::int32_t>::min()
            && *manualOrder <= std::numeric_limits<std::int32_t>::max())
            face->setManualOrderValue(static_cast<std::int32_t>(*manualOrder));
        const Value keyImage = info.value(QStringLiteral("key image"));
        const std::int64_t keyPhotoID = vlxmlloadoperation::objectIdentifierFromValue(keyImage).value_or(0);
        if (keyImage.isString()) {
            m_keyImageFaces[keyImage.string()].append(*id);
            m_keyImageFallbacks.insert(*id, keyPhotoID);
        }
        setKeyPhotoIDOfNamedFace(*id, keyPhotoID);
    }
    return nullptr;
}

// ---- photos

platform::ErrorPtr VLXMLLoadOperation::loadPhotos()
{
    using Kind = platform::PropertyListReader::Kind;
    const platform::EntityDescription* photoEntity = entityForName(vlxmlloadoperation::PhotoEntity);
    if (!photoEntity || m_photoListEntry < 0)
        return nullptr;

    // The file again, up to the photo list archiveWillLoad() chose.
    platform::PropertyListReader reader;
    platform::ErrorPtr openError;
    if (!reader.openFile(m_albumDataURL.toLocalFile(), &openError))
        return malformedFileError(openError);
    // The photo keys were counted in the first read; a file written in its
    // place since (iPhoto replaces it whole) would be read with the wrong
    // counts, and a photo could be skipped.
    const bool sameFile =
        m_albumDataIdentity && platform::fileStampAtPath(m_albumDataURL.toLocalFile()) == m_albumDataIdentity;
    bool atPhotos = false;
    if (sameFile && reader.next() == Kind::Dictionary) {
        int entryIndex = 0;
        for (Kind kind = reader.next(); kind != Kind::End; kind = reader.next(), ++entryIndex) {
            if (entryIndex == m_photoListEntry) {
                atPhotos = kind == Kind::Dictionary && reader.key() == QLatin1String("Master Image List");
                break;
            }
            if (kind == Kind::Dictionary || kind == Kind::Array)
                reader.skip();
        }
    }
    if (!atPhotos) {
        if (reader.hasFailed())
            return malformedFileError(reader.error());
        return malformedFileError(platform::Error::create(
            platform::CocoaErrorDomain, platform::CocoaError::PropertyListReadCorrupt,
            {{platform::LocalizedFailureReasonErrorKey, Value(QStringLiteral("The file changed while it was read."))}}));
    }

    platform::ErrorPtr lastError;
    while (reader.next() != Kind::End) {
        const QString key = reader.key();
        const Value infoValue = reader.value();
        if (reader.hasFailed())
            break;
        // A key written again replaces its earlier entries.
        if (const auto repeated = m_repeatedPhotoKeys.find(key); repeated != m_repeatedPhotoKeys.end()) {
            if (--repeated.value() > 0)
                continue;
        }
        if (!loadPhotoEntry(key, infoValue, *photoEntity, &lastError))
            return lastError;
    }
    if (reader.hasFailed())
        return malformedFileError(reader.error());
    return lastError;
}

bool VLXMLLoadOperation::loadPhotoEntry(const QString& key, const Value& infoValue,
                                        const platform::EntityDescription& photoEntity, platform::ErrorPtr* lastError)
{
    const QString eventNameKey = QStringLiteral("eventName");
    const QString commentKey = QStringLiteral("comment");
    const QString rollKey = QStringLiteral("Roll");

    if (!m_firstPhotoDates.isEmpty() && infoValue.isDictionary()) {
        if (const auto first = m_firstPhotoDates.find(key); first != m_firstPhotoDates.end())
            first.value() = {infoValue.value(vlxmlloadoperation::LocalDateKey),
                             infoValue.value(vlxmlloadoperation::GMTDateKey)};
    }
    const std::optional<std::int64_t> photoID = vlxmlloadoperation::objectIdentifierFromValue(Value(key));
    // The first photo with a face's key image GUID is that face's key photo.
    if (photoID && !m_keyImageFaces.isEmpty()) {
        const Value guid = infoValue.value(QStringLiteral("GUID"));
        const auto faces = guid.isString() ? m_keyImageFaces.find(guid.string()) : m_keyImageFaces.end();
        if (faces != m_keyImageFaces.end()) {
            for (const std::int64_t faceID : faces.value()) {
                forgetKeyPhotoIDOfNamedFace(faceID, m_keyImageFallbacks.value(faceID));
                setKeyPhotoIDOfNamedFace(faceID, *photoID);
            }
            m_keyImageFaces.erase(faces);
        }
    }
    if (!photoID || !infoValue.isDictionary()) {
        refuseValue(QStringLiteral("photo"), photoID.value_or(0), photoID ? infoValue : Value(key));
        return true;
    }
    const ValueDictionary& info = infoValue.dictionary();
    const std::vector<std::int64_t> keywordIDs =
        unsigned32IDs(infoValue.value(QStringLiteral("Keywords")), QStringLiteral("keyword id"), *photoID);
    const std::optional<platform::Date> metaModDate =
        vlxmlloadoperation::dateFromValue(objectAttributeForKey(QStringLiteral("metaModDate"), photoEntity, info));
    const std::optional<platform::Date> modDate =
        vlxmlloadoperation::dateFromValue(objectAttributeForKey(QStringLiteral("modificationDate"), photoEntity, info));

    const AttributeProvider provider = [&](const QString& attributeKey) -> Value {
        if (attributeKey == eventNameKey) {
            const std::optional<std::int64_t> eventID = vlxmlloadoperation::identifierFromValue(infoValue.value(rollKey));
            const auto name = eventID ? m_eventNames.constFind(*eventID) : m_eventNames.constEnd();
            return name != m_eventNames.constEnd() ? Value(*name) : Value();
        }
        if (attributeKey == vlxmlloadoperation::VisibleKey && m_photosInAlbums
            && !m_photosInAlbums->contains(*photoID))
            return Value(false);
        // The instant; files without it have the local date only.
        if (attributeKey == vlxmlloadoperation::DateKey) {
            Value instant = dateAttributeFromKey(attributeKey, photoEntity, info, vlxmlloadoperation::GMTDateKey);
            if (instant.hasValue())
                return instant;
        }
        Value value = objectAttributeForKey(attributeKey, photoEntity, info);
        // The photo application writes one blank for a photo without comment.
        if (attributeKey == commentKey && value.isString() && value.string() == QLatin1String(" "))
            return Value();
        return value;
    };
    const PhotoLoader imageLoader = [&](VLPhoto* photo) { loadImagesForPhoto(photo, info); };
    const PhotoLoader faceLoader = [&](VLPhoto* photo) {
        loadFacesForPhoto(photo, infoValue.value(QStringLiteral("Faces")));
    };

    platform::ErrorPtr error;
    VLPhoto* photo = createOrUpdatePhotoWithID(*photoID, {}, metaModDate, modDate, provider, imageLoader, keywordIDs,
                                               {}, faceLoader, &error);
    if (photo)
        m_loadedPhotoIDs.insert(*photoID);
    if (error) {
        *lastError = error;
        if (isUserCancelledError(error))
            return false;
    }
    return true;
}

void VLXMLLoadOperation::loadImagesForPhoto(VLPhoto* photo, const ValueDictionary& photoInfo)
{
    platform::ManagedObjectContext* context = managedObjectContext().get();
    const auto entry = [&](const char* key) {
        const auto found = photoInfo.find(QString::fromLatin1(key));
        return found != photoInfo.end() ? found->second : Value();
    };
    // A new image file of the photo from a path entry; none for a refused path.
    const auto makeFile = [&](const char* pathKey, std::optional<const char*> typeKey,
                              bool resolveAlias) -> VLImageFile* {
        const Value pathValue = entry(pathKey);
        QString path;
        if (pathValue.isString()) {
            path = pathValue.string();
            if (!path.startsWith(QLatin1Char('/')) || !platform::isSafeRelativePath(path.mid(1))) {
                logInfoString(platform::format(QStringLiteral("Refusing the image path “%@” of photo %lld"), path,
                                               static_cast<long long>(photo->idValue())));
                return nullptr;
            }
            path = fixPhotoPath(path);
        } else if (pathValue.hasValue()) {
            refuseValue(QString::fromLatin1(pathKey), photo->idValue(), pathValue);
        }
        VLImageFile* file = VLImageFile::insertInManagedObjectContext(context);
        if (!path.isNull())
            file->setPath(path);
        if (resolveAlias)
            (void)file->resolveAliasPath();
        const Value type = typeKey ? entry(*typeKey) : Value(QStringLiteral("JPEG"));
        file->setImageFormatValue(
            static_cast<std::int32_t>(type.isString() ? static_cast<std::uint32_t>(fourCharCode(type.string())) : 0u));
        return file;
    };

    if (VLImageFile* image = makeFile("ImagePath", "ImageType", true))
        photo->setImage(image);
    if (photoInfo.count(QStringLiteral("OriginalPath"))) {
        if (VLImageFile* original = makeFile("OriginalPath", "OriginalType", true))
            photo->setOriginalImage(original);
    }
    if (VLImageFile* thumbnail = makeFile("ThumbPath", std::nullopt, false))
        photo->setThumbnailImage(thumbnail);
}

void VLXMLLoadOperation::loadFacesForPhoto(VLPhoto* photo, const Value& faceInfo)
{
    if (!faceInfo.isArray())
        return;
    for (const Value& face : faceInfo.array()) {
        if (!face.isDictionary())
            continue;
        const Value keyValue = face.value(QStringLiteral("face key"));
        const std::optional<std::int64_t> faceKey = vlxmlloadoperation::identifierFromValue(keyValue);
        if (!faceKey || !vlxmlloadoperation::fitsUnsigned32(*faceKey)) {
            refuseValue(QStringLiteral("face key"), photo->idValue(), keyValue);
            continue;
        }
        VLNamedFace* namedFace = namedFaceForID(*faceKey, false);
        if (!namedFace)
            continue;
        const std::optional<vlxmlloadoperation::FaceRect> rect = vlxmlloadoperation::rectFromString(face.value(QStringLiteral("rectangle")));
        if (!rect) {
            refuseValue(QStringLiteral("face rectangle"), photo->idValue(), face.value(QStringLiteral("rectangle")));
            continue;
        }
        VLDetectedFace* detected = createDetectedFaceWithNamedFace(namedFace);
        if (!detected)
            continue;
        const Value index = face.value(QStringLiteral("face index"));
        if (index.isNumber() && !index.isReal())
            detected->setFaceIndexValue(static_cast<std::int32_t>(index.toInt64()));
        detected->setCornersFromRect(rect->x, rect->y, rect->width, rect->height);
        detected->setPhoto(photo);
    }
}

// ---- events

platform::ErrorPtr VLXMLLoadOperation::loadEvents()
{
    const Value rolls = rootValue(QStringLiteral("List of Rolls"));
    const platform::EntityDescription* eventEntity = entityForName(vlxmlloadoperation::EventEntity);
    if (!eventEntity)
        return nullptr;
    const QString rollNameKey = QStringLiteral("RollName");
    const QString rollIDKey = QStringLiteral("RollID");

    platform::ErrorPtr lastError;
    std::uint64_t index = 0;
    for (const Value& roll : rolls.array()) {
        if (!roll.isDictionary()) {
            refuseValue(QStringLiteral("roll"), 0, roll);
            continue;
        }
        const std::uint64_t siblingIndex = index++;
        ValueDictionary copy = roll.dictionary();
        if (!copy.count(rollNameKey)) {
            const auto albumName = copy.find(QStringLiteral("AlbumName"));
            if (albumName != copy.end())
                copy[rollNameKey] = albumName->second;
        }
        const Value idValue = copy.count(rollIDKey) ? copy.at(rollIDKey) : roll.value(QStringLiteral("AlbumId"));
        const std::optional<std::int64_t> eventID = vlxmlloadoperation::objectIdentifierFromValue(idValue);
        if (!eventID) {
            refuseValue(QStringLiteral("roll id"), 0, idValue);
            continue;
        }
        const std::vector<std::int64_t> photoIDs =
            unsigned32IDs(roll.value(QStringLiteral("KeyList")), QStringLiteral("photo id"), *eventID);
        // One identifier per event: the project's uuid, as the databases have it.
        const Value projectUuid = roll.value(QStringLiteral("ProjectUuid"));
        const Value guidValue = projectUuid.isString() ? projectUuid : roll.value(QStringLiteral("GUID"));
        const QString guid = guidValue.isString() ? guidValue.string() : QString();
        const AttributeProvider provider = [&](const QString& key) -> Value {
            if (key == vlxmlloadoperation::GuidKey)
                return guid.isNull() ? Value() : Value(guid);
            if (key == vlxmlloadoperation::DateKey)
                return eventDate(*eventEntity, copy, guid);
            return objectAttributeForKey(key, *eventEntity, copy);
        };
        platform::ErrorPtr error;
        createOrUpdateEventWithID(*eventID, provider, {}, photoIDs, siblingIndex, &error);
        if (error) {
            if (isUserCancelledError(error))
                return error;
            lastError = error;
        }
    }
    return lastError;
}

Value VLXMLLoadOperation::eventDate(const platform::EntityDescription& eventEntity, const ValueDictionary& roll,
                                   const QString& guid)
{
    const auto entry = guid.isNull() ? m_eventEntryDates.constEnd() : m_eventEntryDates.constFind(guid);
    if (entry != m_eventEntryDates.constEnd()) {
        const XMLAttribute& attribute = xmlAttribute(vlxmlloadoperation::DateKey, eventEntity);
        return attribute.transformer ? attribute.transformer->transformedValue(*entry) : *entry;
    }
    Value date = objectAttributeForKey(vlxmlloadoperation::DateKey, eventEntity, roll);
    if (!date.isDate())
        return date;
    // The roll's date is its first photo's local date: that photo's two
    // dates tell the writing Mac's offset.
    const auto keyList = roll.find(QStringLiteral("KeyList"));
    if (keyList == roll.end() || !keyList->second.isArray() || keyList->second.array().empty())
        return date;
    const std::optional<std::int64_t> firstID = vlxmlloadoperation::identifierFromValue(keyList->second.array().front());
    if (!firstID)
        return date;
    const auto dates = m_firstPhotoDates.constFind(QString::number(*firstID));
    if (dates == m_firstPhotoDates.constEnd())
        return date;
    const Value& local = dates->first;
    const Value& instant = dates->second;
    if (!local.isNumber() || !instant.isNumber() || local.kind() == Value::Kind::Boolean
        || instant.kind() == Value::Kind::Boolean)
        return date;
    const double shift = std::round(instant.toDouble() - local.toDouble());
    if (!std::isfinite(shift) || std::fabs(shift) > 86400)
        return date;
    return Value(date.toDate().addingTimeInterval(shift));
}

// ---- albums

std::optional<platform::FourCharCode> VLXMLLoadOperation::albumTypeForGUID(const QString& guid)
{
    if (guid.isEmpty())
        return std::nullopt;
    const QString uuidKey = QStringLiteral("uuid");
    for (const Value& rule : VLRedRockLoadOperation::albumTypeRules()) {
        const Value matching = rule.value(QStringLiteral("matchingDict"));
        if (!matching.isDictionary() || matching.dictionary().size() != 1)
            continue;
        const Value uuid = matching.value(uuidKey);
        if (!uuid.isString() || uuid.string() != guid)
            continue;
        const std::optional<std::int64_t> type = vlxmlloadoperation::identifierFromValue(rule.value(QStringLiteral("type")));
        if (type && vlxmlloadoperation::fitsUnsigned32(*type))
            return platform::FourCharCode(static_cast<std::uint32_t>(*type));
    }
    return std::nullopt;
}

platform::ErrorPtr VLXMLLoadOperation::loadAlbums()
{
    const Value albums = rootValue(QStringLiteral("List of Albums"));
    const QString calendar = ZRLocalizedStringWithDefaultValue(QStringLiteral("VLXMLLoadOperation.calendarProductType"),
                                                               QStringLiteral("Calendar"));
    const QString card =
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLXMLLoadOperation.cardProductType"), QStringLiteral("Card"));
    const QString bookProductTypeKey = QStringLiteral("bookProductType");

    platform::ErrorPtr lastError;
    std::int64_t index = 0;
    for (const Value& albumValue : albums.array()) {
        if (!albumValue.isDictionary()) {
            refuseValue(QStringLiteral("album"), 0, albumValue);
            continue;
        }
        const std::int64_t siblingIndex = index++;
        const ValueDictionary& info = albumValue.dictionary();
        const Value idValue = albumValue.value(QStringLiteral("AlbumId"));
        const std::optional<std::int64_t> albumID = vlxmlloadoperation::objectIdentifierFromValue(idValue);
        if (!albumID) {
            refuseValue(QStringLiteral("album id"), 0, idValue);
            continue;
        }
        const Value typeValue = albumValue.value(QStringLiteral("Album Type"));
        // iPhoto 9 lists each event among the albums too, under its project's
        // id, which may be an album's as well: the events come from the rolls.
        if (typeValue.isString() && typeValue.string() == QLatin1String("Event"))
            continue;
        const Value guidValue = albumValue.value(QStringLiteral("GUID"));
        // Built-in albums are known by their GUIDs first.
        const std::optional<platform::FourCharCode> builtIn =
            albumTypeForGUID(guidValue.isString() ? guidValue.string() : QString());
        // Views the photo application computes are no albums of the user.
        if (builtIn && *builtIn == platform::fourCC("aluk"))
            continue;
        const platform::FourCharCode type = builtIn                               ? *builtIn
            : albumValue.contains(QStringLiteral("Master")) ? platform::fourCC("aral")
                                                            : containerTypeForAlbumType(typeValue.isString() ? typeValue.string() : QString());
        std::int64_t parentID = 0;
        if (albumValue.contains(QStringLiteral("Parent"))) {
            const Value parentValue = albumValue.value(QStringLiteral("Parent"));
            if (const std::optional<std::int64_t> parent = vlxmlloadoperation::objectIdentifierFromValue(parentValue))
                parentID = *parent;
            else
                refuseValue(QStringLiteral("album parent"), *albumID, parentValue);
        }
        const platform::EntityDescription* entity = entityForName(VLContainer::entityNameForAlbumType(type));
        const Value albumName = albumValue.value(QStringLiteral("AlbumName"));

        const AttributeProvider provider = [&](const QString& key) -> Value {
            if (key == bookProductTypeKey) {
                const QString name = albumName.isString() ? albumName.string() : QString();
                const std::uint32_t productType = name.contains(calendar) ? 1u : name.contains(card) ? 2u : 0u;
                return Value(productType);
            }
            return entity ? objectAttributeForKey(key, *entity, info) : Value();
        };
        const ContainerLoader photoLoader = [&](VLContainer* album) {
            const Value keyList = albumValue.value(QStringLiteral("KeyList"));
            const std::size_t count = keyList.array().size();
            auto all = std::make_shared<VLIDList>(count);
            auto visible = std::make_shared<VLIDList>(count);
            for (const Value& element : keyList.array()) {
                const std::optional<std::int64_t> photoID = vlxmlloadoperation::identifierFromValue(element);
                if (!photoID || !m_loadedPhotoIDs.contains(*photoID))
                    continue;
                all->addId(*photoID);
                if (isPhotoWithIdVisible(*photoID))
                    visible->addId(*photoID);
            }
            album->setPhotoIDList(all);
            album->setVisiblePhotoIDList(visible);
        };
        platform::ErrorPtr error;
        createOrUpdateAlbumWithID(*albumID, type, provider, photoLoader, parentID, siblingIndex, &error);
        if (error) {
            if (isUserCancelledError(error))
                return error;
            lastError = error;
        }
    }
    createTrashAlbum();
    return lastError;
}

void VLXMLLoadOperation::createTrashAlbum()
{
    const QString guid = UUIDString();
    const AttributeProvider provider = [&guid](const QString& key) -> Value {
        if (key == QLatin1String("name"))
            return Value(QStringLiteral("Trash"));
        if (key == QLatin1String("guid"))
            return Value(guid);
        if (key == QLatin1String("comment"))
            return Value(QString(QLatin1String("")));
        return Value();
    };
    const ContainerLoader nothing = [](VLContainer*) {};
    platform::ErrorPtr ignored;
    createOrUpdateAlbumWithID(vlxmlloadoperation::TrashAlbumID, platform::fourCC("tral"), provider, nothing, 0, 0, &ignored);
}

void VLXMLLoadOperation::refreshSmartAlbums()
{
    platform::ManagedObjectContext* context = managedObjectContext().get();
    // The reader's smart albums by id, so "the first" is the same at every read.
    std::map<std::int64_t, VLSmartAlbum*> smartAlbums;
    const VLObjectMap& map = objectMapForEntityName(vlxmlloadoperation::SmartAlbumEntity);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (auto* album = dynamic_cast<VLSmartAlbum*>(it.value()))
            smartAlbums.emplace(it.key(), album);
    }
    const auto firstOfType = [&](platform::FourCharCode type) -> VLSmartAlbum* {
        for (const auto& [id, album] : smartAlbums) {
            if (album->containerType() == type)
                return album;
        }
        return nullptr;
    };
    const auto replaceFilters = [context](VLSmartAlbum* album, VLFilter* filter) {
        for (VLFilter* old : album->filters().toVector())
            context->deleteObject(old);
        album->setFilters({filter});
    };

    if (VLSmartAlbum* flagged = firstOfType(platform::fourCC("flag"))) {
        VLPhotoAttributeFilter* filter = VLPhotoAttributeFilter::insertInManagedObjectContext(context);
        filter->setFilterTypeValue(17);
        filter->setFilterOperationValue(1);
        filter->setCriteriaKeyPath(QStringLiteral("flagged"));
        filter->setArg1(Value(true));
        replaceFilters(flagged, filter);
    }
    const platform::Date now = VLDateFilter::currentDate();
    if (VLSmartAlbum* lastMonths = firstOfType(platform::fourCC("lstM"))) {
        VLDateFilter* filter = VLDateFilter::insertInManagedObjectContext(context);
        filter->setFilterTypeValue(9);
        filter->setFilterOperationValue(6);
        filter->setCriteriaKeyPath(QStringLiteral("date"));
        filter->setArg1(Value(vlxmlloadoperation::oneYearBefore(now)));
        filter->setArg2(Value(now));
        replaceFilters(lastMonths, filter);
    }
}
