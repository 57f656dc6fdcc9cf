#include "VLLibraryFinder.h"

#include "VLLibrary.h"
#include "VLLibraryFinderQuery.h"
#include "VLLibraryIdentity.h"
#include "VLLibraryManager.h"
#include "VLUtilities.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/FileStatus.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <sys/stat.h>

#include <algorithm>

namespace vllibraryfinder {

const QString FoundLibrariesKey = QStringLiteral("foundLibraries");
const QString LibraryQueryKey = QStringLiteral("libraryQuery");
const QString IsSearchingKey = QStringLiteral("isSearching");
const QString VersionStringKey = QStringLiteral("versionString");
const QString BackupFolderName = QStringLiteral("Backups.backupdb");

QString loadingText()
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryFinder.versionLoading"),
                                             QStringLiteral("Loading\u2026"));
}

QString unknownText()
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryFinder.versionUnknown"),
                                             QStringLiteral("Unknown"));
}

QString libraryTypeText(std::int32_t type)
{
    if (type == VLLibraryTypeAperture)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryFinder.libraryType.aperture"),
                                                 QStringLiteral("Aperture"));
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryFinder.libraryType.iPhoto"),
                                             QStringLiteral("iPhoto"));
}

bool isRegularFile(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

void requireRecord(const void* record)
{
    if (!record)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("A found-library record cannot be null"));
}

} // namespace vllibraryfinder

// ---- records

const platform::Class& VLFoundLibrary::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLFoundLibrary>(QStringLiteral("VLFoundLibrary"))
            .attribute<&VLFoundLibrary::path>(QStringLiteral("path"))
            .attribute<&VLFoundLibrary::URL>(QStringLiteral("URL"))
            .attribute<&VLFoundLibrary::name>(QStringLiteral("name"))
            .attribute<&VLFoundLibrary::libraryType>(QStringLiteral("libraryType"))
            .attribute<&VLFoundLibrary::versionString, &VLFoundLibrary::setVersionString>(
                vllibraryfinder::VersionStringKey)
            .attribute<&VLFoundLibrary::creationDate>(QStringLiteral("creationDate"))
            .attribute<&VLFoundLibrary::modificationDate>(QStringLiteral("modificationDate"))
            .manualNotification(vllibraryfinder::VersionStringKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFoundLibrary);

void VLFoundLibrary::setVersionString(const QString& versionString)
{
    assignObserved(m_versionString, versionString, vllibraryfinder::VersionStringKey);
}

// ---- the finder

const QString VLLibraryFinder::CacheDefaultsKey = QStringLiteral("findLibrariesCache");

const platform::Class& VLLibraryFinder::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLLibraryFinder>(QStringLiteral("VLLibraryFinder"))
            .factory()
            .orderedToMany<&VLLibraryFinder::foundLibraries>(vllibraryfinder::FoundLibrariesKey)
            .arrayAccessors<&VLLibraryFinder::countOfFoundLibraries, &VLLibraryFinder::objectInFoundLibrariesAtIndex,
                            &VLLibraryFinder::insertObjectInFoundLibrariesAtIndex,
                            &VLLibraryFinder::removeObjectFromFoundLibrariesAtIndex,
                            &VLLibraryFinder::replaceObjectInFoundLibrariesAtIndex>()
            .toOne<&VLLibraryFinder::libraryQuery>(vllibraryfinder::LibraryQueryKey)
            .attribute<&VLLibraryFinder::isSearching>(vllibraryfinder::IsSearchingKey)
            .dependentKey(vllibraryfinder::IsSearchingKey,
                          {vllibraryfinder::LibraryQueryKey, QStringLiteral("libraryQuery.isGathering")})
            .manualNotification(vllibraryfinder::FoundLibrariesKey)
            .manualNotification(vllibraryfinder::LibraryQueryKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibraryFinder);

VLLibraryFinder::VLLibraryFinder() = default;

VLLibraryFinder::~VLLibraryFinder()
{
    if (m_libraryQuery) {
        m_libraryQuery->setUpdateHandler({});
        m_libraryQuery->stopQuery();
    }
}

std::shared_ptr<VLLibraryManager> VLLibraryFinder::libraryManager() const
{
    std::lock_guard lock(m_libraryManagerMutex);
    return m_libraryManager;
}

void VLLibraryFinder::setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager)
{
    std::lock_guard lock(m_libraryManagerMutex);
    m_libraryManager = libraryManager;
}

// ---- the list

void VLLibraryFinder::setFoundLibraries(const std::vector<std::shared_ptr<VLFoundLibrary>>& foundLibraries)
{
    willChangeValueForKey(vllibraryfinder::FoundLibrariesKey);
    m_foundLibraries = foundLibraries;
    didChangeValueForKey(vllibraryfinder::FoundLibrariesKey);
}

std::shared_ptr<VLFoundLibrary> VLLibraryFinder::objectInFoundLibrariesAtIndex(std::size_t index) const
{
    return index < m_foundLibraries.size() ? m_foundLibraries[index] : nullptr;
}

void VLLibraryFinder::insertObjectInFoundLibrariesAtIndex(const std::shared_ptr<VLFoundLibrary>& record,
                                                          std::size_t index)
{
    vllibraryfinder::requireRecord(record.get());
    index = std::min(index, m_foundLibraries.size());
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Insertion, indexes, vllibraryfinder::FoundLibrariesKey);
    m_foundLibraries.insert(m_foundLibraries.begin() + static_cast<std::ptrdiff_t>(index), record);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, vllibraryfinder::FoundLibrariesKey);
}

void VLLibraryFinder::removeObjectFromFoundLibrariesAtIndex(std::size_t index)
{
    if (index >= m_foundLibraries.size())
        return;
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Removal, indexes, vllibraryfinder::FoundLibrariesKey);
    m_foundLibraries.erase(m_foundLibraries.begin() + static_cast<std::ptrdiff_t>(index));
    didChange(platform::KeyValueChangeKind::Removal, indexes, vllibraryfinder::FoundLibrariesKey);
}

void VLLibraryFinder::replaceObjectInFoundLibrariesAtIndex(std::size_t index,
                                                           const std::shared_ptr<VLFoundLibrary>& record)
{
    vllibraryfinder::requireRecord(record.get());
    if (index >= m_foundLibraries.size())
        return;
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Replacement, indexes, vllibraryfinder::FoundLibrariesKey);
    m_foundLibraries[index] = record;
    didChange(platform::KeyValueChangeKind::Replacement, indexes, vllibraryfinder::FoundLibrariesKey);
}

// ---- searching

bool VLLibraryFinder::isSearching() const
{
    return m_libraryQuery && m_libraryQuery->isGathering();
}

void VLLibraryFinder::setLibraryQuery(const std::shared_ptr<VLLibraryFinderQuery>& query)
{
    if (query == m_libraryQuery)
        return;
    willChangeValueForKey(vllibraryfinder::LibraryQueryKey);
    if (m_libraryQuery)
        m_libraryQuery->setUpdateHandler({});
    m_libraryQuery = query;
    didChangeValueForKey(vllibraryfinder::LibraryQueryKey);
}

void VLLibraryFinder::restoreLibrariesFromCache()
{
    const platform::ValueArray cached =
        platform::UserDefaults::standardUserDefaults()->arrayForKey(VLLibraryFinder::CacheDefaultsKey);
    for (const platform::Value& entry : cached) {
        const QString path = entry.isString() ? entry.toString() : QString();
        if (shouldIncludeLibraryAtPath(path))
            addFoundLibraryAtPath(path);
    }
}

void VLLibraryFinder::saveLibrariesToCache()
{
    platform::ValueArray paths;
    for (const auto& record : m_foundLibraries)
        paths.push_back(platform::Value(record->path()));
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(platform::Value(paths), VLLibraryFinder::CacheDefaultsKey);
    defaults->synchronize();
}

void VLLibraryFinder::startSearching()
{
    if (m_libraryQuery)
        return;
    restoreLibrariesFromCache();
    const auto query = std::make_shared<VLLibraryFinderQuery>();
    const std::weak_ptr<VLLibraryFinder> weakSelf = std::static_pointer_cast<VLLibraryFinder>(shared_from_this());
    query->setUpdateHandler([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->refreshSearchResults();
    });
    // Started first, so that observers see the search begin with the query.
    query->startQuery();
    setLibraryQuery(query);
}

void VLLibraryFinder::stopSearching()
{
    saveLibrariesToCache();
    if (m_libraryQuery)
        m_libraryQuery->stopQuery();
}

bool VLLibraryFinder::shouldIncludeLibraryAtPath(const QString& path) const
{
    if (path.isEmpty() || !platform::itemExistsAtPath(path) || !VLLibrary::isValidLibraryAtPath(path)
        || path.contains(vllibraryfinder::BackupFolderName))
        return false;
    // The catalogue's own lookup by path, creating nothing.
    const auto manager = libraryManager();
    return !manager || !manager->libraryWithPath(path, false, false, nullptr);
}

bool VLLibraryFinder::installedIPhotoOpensApertureLibraries()
{
    const auto installed = VLIPhotoVersion();
    return !installed || installed->compare(QStringLiteral("9.3")) != platform::ComparisonResult::OrderedAscending;
}

std::shared_ptr<VLFoundLibrary> VLLibraryFinder::addFoundLibraryAtPath(const QString& path)
{
    const VLLibraryType type = VLLibraryTypeAtPath(path);
    if (type == VLLibraryTypeAperture && !installedIPhotoOpensApertureLibraries())
        return nullptr;
    if (vllibraryfinder::isRegularFile(path))
        return nullptr;
    const VLLibraryIdentity identity(path);
    for (const auto& record : m_foundLibraries)
        if (VLLibraryIdentity(record->path()) == identity)
            return record;

    auto record = std::make_shared<VLFoundLibrary>();
    record->m_path = path;
    record->m_url = QUrl::fromLocalFile(path).toString();
    const QFileInfo info(path);
    const QString extension = info.suffix();
    record->m_name = extension == QLatin1String("photolibrary") || extension == QLatin1String("aplibrary")
        ? info.completeBaseName()
        : info.fileName();
    record->m_libraryTypeCode = type;
    record->m_libraryType = vllibraryfinder::libraryTypeText(type);
    if (const auto dates = platform::itemDatesAtPath(path)) {
        if (dates->creationDate)
            record->m_creationDate = platform::Value(*dates->creationDate);
        record->m_modificationDate = platform::Value(dates->modificationDate);
    }
    record->m_versionString = vllibraryfinder::loadingText();

    platform::DispatchQueue::global()->async([record] {
        const auto version = VLLibraryVersionAtPath(record->path());
        const QString text = version ? version->versionString() : vllibraryfinder::unknownText();
        platform::MainQueue::async([record, text] { record->setVersionString(text); });
    });
    insertObjectInFoundLibrariesAtIndex(record, m_foundLibraries.size());
    return record;
}

void VLLibraryFinder::pruneMissingLibraries()
{
    for (std::size_t index = m_foundLibraries.size(); index-- > 0;)
        if (!platform::itemExistsAtPath(m_foundLibraries[index]->path()))
            removeObjectFromFoundLibrariesAtIndex(index);
}

void VLLibraryFinder::refreshSearchResults()
{
    const auto query = m_libraryQuery;
    if (query)
        query->disableUpdates();
    const QStringList results = query ? query->results() : QStringList();
    for (QString path : results) {
        if (path.endsWith(QLatin1String("/Library.iPhoto")))
            path = QFileInfo(path).path();
        if (shouldIncludeLibraryAtPath(path))
            addFoundLibraryAtPath(path);
    }
    pruneMissingLibraries();
    if (query)
        query->enableUpdates();
}
