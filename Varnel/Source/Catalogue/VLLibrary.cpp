#include "Varnel/Source/Catalogue/VLLibrary.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "ZRFoundation/ZRFunctions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/UserDefaults.h"

const platform::Class& VLLibrary::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLLibrary>(QStringLiteral("VLLibrary"))
                                         .attribute<&VLLibrary::path, &VLLibrary::setPath>(QStringLiteral("path"))
                                         .manualNotification(QStringLiteral("path")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibrary);

VLLibrary::VLLibrary() = default;

VLLibrary::~VLLibrary() = default;

platform::ValueDictionary VLLibrary::debugDictionary() const
{
    platform::ValueDictionary dictionary = VLListItem::debugDictionary();
    dictionary[QStringLiteral("path")] = platform::Value(m_path);
    dictionary[QStringLiteral("GUID")] = platform::Value(m_GUID);
    return dictionary;
}

QString VLLibrary::sqlStoreCacheDirectory()
{
    return platform::stringByAppendingPathComponent(ZRApplicationCachesFolderPath(), QStringLiteral("Library Data"));
}

QString VLLibrary::previewSqlStoreCacheDirectory()
{
    return platform::stringByAppendingPathComponent(ZRApplicationCachesFolderPath(), QStringLiteral("Preview Cache"));
}

void VLLibrary::createDisplayArchive()
{
    auto archive = std::make_shared<VLArchive>(std::static_pointer_cast<VLLibrary>(shared_from_this()));
    archive->setAlwaysCreateContextOnMainThread(true);
    archive->setUseSQLiteStore(
        platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("archiveUseSQLiteStore")));
    archive->setArchiveType(VLArchiveTypeDisplay);
    setDisplayArchive(std::move(archive));
}

void VLLibrary::setPath(const QString& path)
{
    assignObserved(m_path, path, QStringLiteral("path"));
}

void VLLibrary::setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager)
{
    m_libraryManager = libraryManager;
}

void VLLibrary::setGUID(const QString& GUID)
{
    m_GUID = GUID;
}

void VLLibrary::setLibraryType(VLLibraryType libraryType)
{
    m_libraryType = libraryType;
}

void VLLibrary::setSqlStoreURL(const QUrl& url)
{
    m_sqlStoreURL = url;
}
