#include "Varnel/Readers/ScriptedReader.h"

#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

namespace readertest {

std::shared_ptr<ScriptedReader> ScriptedReader::make(Script script)
{
    auto reader = std::make_shared<ScriptedReader>();
    reader->m_script = std::move(script);
    if (reader->m_script.loadMode != 0)
        reader->setLoadMode(reader->m_script.loadMode);
    return reader;
}

std::shared_ptr<VLArchiveLoadOperation> ScriptedReader::copyWithZone() const
{
    auto copy = std::static_pointer_cast<ScriptedReader>(VLArchiveLoadOperation::copyWithZone());
    copy->m_script = m_script;
    return copy;
}

VLPhoto* ScriptedReader::madePhoto(int number) const
{
    const auto it = m_photos.find(number);
    return it == m_photos.end() ? nullptr : it->second;
}

platform::ErrorPtr ScriptedReader::hook(const QString& name)
{
    m_calls.push_back(name);
    const auto it = m_script.outcomes.find(name);
    switch (it == m_script.outcomes.end() ? Outcome::Succeed : it->second) {
    case Outcome::Succeed:
        return nullptr;
    case Outcome::Fail:
        return readerError(static_cast<std::int32_t>(m_script.failureCode),
                           m_script.failureText.isEmpty() ? name + QStringLiteral(" failed") : m_script.failureText);
    case Outcome::Throw:
        platform::Exception::raise(platform::Exception::InternalInconsistency, name + QStringLiteral(" threw"));
    case Outcome::Cancel:
        if (const auto root = rootOperation())
            root->cancel();
        return checkForCancellation();
    }
    return nullptr;
}

platform::ErrorPtr ScriptedReader::archiveWillLoad()
{
    if (m_script.photoFlushBatchSize)
        setPhotoFlushBatchSize(*m_script.photoFlushBatchSize);
    if (!m_script.versionNumber.isEmpty())
        setVersionNumber(ZRVersionNumber::versionWithString(m_script.versionNumber));
    return hook(QStringLiteral("archiveWillLoad"));
}

platform::ErrorPtr ScriptedReader::loadKeywords()
{
    for (int i = 1; i <= m_script.keywordCount; ++i)
        keywordForID(i, true)->setName(QStringLiteral("keyword %1").arg(i));
    return hook(QStringLiteral("loadKeywords"));
}

platform::ErrorPtr ScriptedReader::loadNamedFaces()
{
    return hook(QStringLiteral("loadNamedFaces"));
}

platform::ErrorPtr ScriptedReader::loadPlaces()
{
    return hook(QStringLiteral("loadPlaces"));
}

platform::ErrorPtr ScriptedReader::loadUserPlaces()
{
    return hook(QStringLiteral("loadUserPlaces"));
}

platform::ErrorPtr ScriptedReader::loadPhotos()
{
    for (int i = 1; i <= m_script.photoCount; ++i) {
        if (platform::ErrorPtr error = flushPhotoBatchIfNeeded())
            return error;
        if (m_script.beforePhoto)
            m_script.beforePhoto(*this, i);
        VLPhoto* photo = photoForID(i, true);
        photo->setName(QStringLiteral("photo %1").arg(i));
        setPhotoWithId(i, true);
        m_photos[i] = photo;
        addPhotoToCurrentBatch(photo);
        if (i == m_script.cancelAfterPhoto) {
            if (const auto root = rootOperation())
                root->cancel();
        }
        if (platform::ErrorPtr error = checkForCancellation())
            return error;
    }
    return hook(QStringLiteral("loadPhotos"));
}

platform::ErrorPtr ScriptedReader::loadEvents()
{
    for (int i = 1; i <= m_script.eventCount; ++i)
        eventForID(1000 + i, true)->setName(QStringLiteral("event %1").arg(i));
    return hook(QStringLiteral("loadEvents"));
}

platform::ErrorPtr ScriptedReader::loadAlbums()
{
    if (m_script.fill)
        m_script.fill(*this);
    return hook(QStringLiteral("loadAlbums"));
}

platform::ErrorPtr ScriptedReader::archiveDidLoad()
{
    return hook(QStringLiteral("archiveDidLoad"));
}

void ScriptedReader::createAlbumGroups()
{
    m_calls.push_back(QStringLiteral("createAlbumGroups"));
}

void ScriptedReader::removeUnusedObjectsForEntityName(const QString& entityName)
{
    m_calls.push_back(QStringLiteral("removeUnused ") + entityName);
}

void ScriptedReader::createPlaceHierarchy()
{
    m_calls.push_back(QStringLiteral("createPlaceHierarchy"));
}

void ScriptedReader::addEventsToAlbumGroup()
{
    m_calls.push_back(QStringLiteral("addEventsToAlbumGroup"));
}

void ScriptedReader::createAlbumHierarchy()
{
    m_calls.push_back(QStringLiteral("createAlbumHierarchy"));
}

void ScriptedReader::refreshSmartAlbums()
{
    m_calls.push_back(QStringLiteral("refreshSmartAlbums"));
}

void ScriptedReader::cleanupAfterCaughtException()
{
    m_calls.push_back(QStringLiteral("cleanupAfterCaughtException"));
}

QStringList fullReadCalls()
{
    return {QStringLiteral("archiveWillLoad"),          QStringLiteral("createAlbumGroups"),
            QStringLiteral("loadKeywords"),             QStringLiteral("removeUnused VLKeyword"),
            QStringLiteral("loadNamedFaces"),           QStringLiteral("removeUnused VLNamedFace"),
            QStringLiteral("loadPlaces"),               QStringLiteral("loadUserPlaces"),
            QStringLiteral("removeUnused VLPlace"),     QStringLiteral("createPlaceHierarchy"),
            QStringLiteral("loadPhotos"),               QStringLiteral("removeUnused VLPhoto"),
            QStringLiteral("loadEvents"),               QStringLiteral("addEventsToAlbumGroup"),
            QStringLiteral("removeUnused VLEvent"),     QStringLiteral("loadAlbums"),
            QStringLiteral("createAlbumHierarchy"),     QStringLiteral("refreshSmartAlbums"),
            QStringLiteral("removeUnused VLAlbum"),     QStringLiteral("archiveDidLoad")};
}

} // namespace readertest

const platform::Class& readertest::ScriptedReader::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ScriptedReader>(QStringLiteral("ScriptedReader")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(readertest::ScriptedReader);
