#include "Varnel/Source/Commit/VLAlbumOrderJournal.h"

#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

using platform::ErrorPtr;
using platform::Value;

const QString VLAlbumOrderJournal::FileName = QStringLiteral("AlbumOrder.varnjournal");
const QString VLAlbumOrderJournal::SetAsideExtension = QStringLiteral("malformed");

namespace vlalbumorderjournal {

const QString Albums = QStringLiteral("albums");
const QString Album = QStringLiteral("album");
const QString Photos = QStringLiteral("photos");
const QString PhotosBefore = QStringLiteral("photosBefore");
const QString SortOrder = QStringLiteral("sortOrder");

// iPhoto's keys are positive 32-bit numbers.
bool isID(const Value& value)
{
    return value.kind() == Value::Kind::Integer && value.toInt64() > 0 && value.toInt64() <= INT32_MAX;
}

bool readIDs(const Value& value, std::vector<std::int64_t>& ids)
{
    if (!value.isArray())
        return false;
    for (const Value& each : value.array()) {
        if (!isID(each))
            return false;
        ids.push_back(each.toInt64());
    }
    return true;
}

Value idArray(const std::vector<std::int64_t>& ids)
{
    platform::ValueArray array;
    for (std::int64_t id : ids)
        array.push_back(Value(id));
    return Value(array);
}

ErrorPtr malformed(const QString& path, const QString& why)
{
    return platform::Error::create(platform::CocoaErrorDomain, platform::CocoaError::PropertyListReadCorrupt,
                                   {{platform::LocalizedDescriptionKey,
                                     Value(QStringLiteral("The album order journal “%1” is malformed: %2").arg(path, why))},
                                    {platform::FilePathErrorKey, Value(path)}});
}

// Makes a rename or removal in `folder` durable.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace vlalbumorderjournal

namespace vaoj = vlalbumorderjournal;

VLAlbumOrderJournal::VLAlbumOrderJournal(const QString& libraryPath) : m_libraryPath(libraryPath)
{
}

QString VLAlbumOrderJournal::path() const
{
    return QDir(m_libraryPath).filePath(FileName);
}

bool VLAlbumOrderJournal::read(ErrorPtr* error)
{
    m_entries.clear();
    const QString file = path();
    if (!QFileInfo::exists(file))
        return true;
    ErrorPtr readError;
    const Value root = platform::readPropertyListFile(file, nullptr, &readError);
    if (readError) {
        platform::setError(error, readError);
        return false;
    }
    const auto fail = [&](const QString& why) {
        platform::setError(error, vaoj::malformed(file, why));
        return false;
    };
    if (!root.isDictionary() || root.dictionary().size() != 1 || !root.dictionary().count(vaoj::Albums) ||
        !root.dictionary().at(vaoj::Albums).isArray())
        return fail(QStringLiteral("no list of albums"));
    std::vector<VLAlbumOrderEntry> entries;
    std::set<std::int64_t> seen;
    for (const Value& each : root.dictionary().at(vaoj::Albums).array()) {
        if (!each.isDictionary() || each.dictionary().size() != 4)
            return fail(QStringLiteral("an entry is not a dictionary of four keys"));
        const platform::ValueDictionary& fields = each.dictionary();
        const auto field = [&](const QString& key) { return fields.count(key) ? fields.at(key) : Value(); };
        VLAlbumOrderEntry entry;
        const Value album = field(vaoj::Album);
        const Value sortOrder = field(vaoj::SortOrder);
        if (!vaoj::isID(album) || !seen.insert(album.toInt64()).second)
            return fail(QStringLiteral("an album id is not a number or comes twice"));
        if (sortOrder.kind() != Value::Kind::Integer || sortOrder.toInt64() < INT32_MIN || sortOrder.toInt64() > INT32_MAX)
            return fail(QStringLiteral("a sort order is not a number"));
        if (!vaoj::readIDs(field(vaoj::Photos), entry.photoIDs) ||
            !vaoj::readIDs(field(vaoj::PhotosBefore), entry.photoIDsBefore))
            return fail(QStringLiteral("a photo id is not a number"));
        entry.albumID = album.toInt64();
        entry.sortOrder = sortOrder.toInt64();
        entries.push_back(std::move(entry));
    }
    m_entries = std::move(entries);
    return true;
}

QString VLAlbumOrderJournal::setAside(ErrorPtr* error)
{
    const QString from = path();
    const QString to = from + u'.' + SetAsideExtension;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        platform::setError(error, platform::fileWriteError(errno, to));
        return QString();
    }
    vaoj::syncFolder(m_libraryPath);
    return to;
}

bool VLAlbumOrderJournal::put(const VLAlbumOrderEntry& entry, ErrorPtr* error)
{
    std::vector<VLAlbumOrderEntry> entries;
    for (const VLAlbumOrderEntry& each : m_entries)
        if (each.albumID != entry.albumID)
            entries.push_back(each);
    entries.push_back(entry);
    if (!write(entries, error))
        return false;
    m_entries = std::move(entries);
    return true;
}

bool VLAlbumOrderJournal::remove(std::int64_t albumID, ErrorPtr* error)
{
    std::vector<VLAlbumOrderEntry> entries;
    for (const VLAlbumOrderEntry& each : m_entries)
        if (each.albumID != albumID)
            entries.push_back(each);
    if (entries.size() == m_entries.size())
        return true;
    if (!write(entries, error))
        return false;
    m_entries = std::move(entries);
    return true;
}

bool VLAlbumOrderJournal::write(const std::vector<VLAlbumOrderEntry>& entries, ErrorPtr* error) const
{
    const QString file = path();
    if (entries.empty()) {
        if (::unlink(QFile::encodeName(file).constData()) != 0 && errno != ENOENT) {
            platform::setError(error, platform::fileWriteError(errno, file));
            return false;
        }
        vaoj::syncFolder(m_libraryPath);
        return true;
    }
    platform::ValueArray albums;
    for (const VLAlbumOrderEntry& entry : entries)
        albums.push_back(Value(platform::ValueDictionary{
            {vaoj::Album, Value(entry.albumID)},
            {vaoj::Photos, vaoj::idArray(entry.photoIDs)},
            {vaoj::PhotosBefore, vaoj::idArray(entry.photoIDsBefore)},
            {vaoj::SortOrder, Value(entry.sortOrder)},
        }));
    return platform::writePropertyListFile(Value(platform::ValueDictionary{{vaoj::Albums, Value(albums)}}), file,
                                           platform::PropertyListFormat::Xml, error);
}
