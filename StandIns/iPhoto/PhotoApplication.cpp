#include "StandIns/iPhoto/PhotoApplication.h"

#include "StandIns/iPhoto/Album.h"
#include "StandIns/iPhoto/ArchiveWinController.h"
#include "StandIns/iPhoto/IPEventObjCProxy.h"
#include "StandIns/iPhoto/IPPhotoObjCProxy.h"
#include "StandIns/iPhoto/PhotoDocument.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"

#include <set>

namespace iphotostandin {

const platform::Class& PhotoApplication::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<PhotoApplication>(QStringLiteral("PhotoApplication"))
            .attribute<&PhotoApplication::name>(QStringLiteral("name"))
            .attribute<&PhotoApplication::version>(QStringLiteral("version"))
            .attribute<&PhotoApplication::importing>(QStringLiteral("importing"))
            .attribute<&PhotoApplication::selection, &PhotoApplication::setSelection>(QStringLiteral("selection"))
            .toOne<&PhotoApplication::document>(QStringLiteral("document"))
            .orderedToMany<&PhotoApplication::albums>(QStringLiteral("albums"))
            .orderedToMany<&PhotoApplication::events>(QStringLiteral("events"))
            .orderedToMany<&PhotoApplication::keywords>(QStringLiteral("keywords"))
            .orderedToMany<&PhotoApplication::photos>(QStringLiteral("photos"))
            // iPhoto's scripting key for the application's photos.
            .orderedToMany<&PhotoApplication::photos>(QStringLiteral("imageRecs"))
            .method<&PhotoApplication::document>(QStringLiteral("document"))
            .method<&PhotoApplication::documents>(QStringLiteral("documents"))
            .method<&PhotoApplication::delegate>(QStringLiteral("delegate"))
            .method<&PhotoApplication::valueInPhotosWithUniqueID>(QStringLiteral("valueInPhotosWithUniqueID:"))
            .method<&PhotoApplication::valueInPhotosWithUniqueID>(QStringLiteral("valueInImageRecsWithUniqueID:"))
            .method<&PhotoApplication::valueInAlbumsWithUniqueID>(QStringLiteral("valueInAlbumsWithUniqueID:"))
            .method<&PhotoApplication::valueInEventsWithUniqueID>(QStringLiteral("valueInEventsWithUniqueID:"))
            .method<&PhotoApplication::valueInKeywordsWithUniqueID>(QStringLiteral("valueInKeywordsWithUniqueID:"))
            .method<&PhotoApplication::valueInKeywordsWithName>(QStringLiteral("valueInKeywordsWithName:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(PhotoApplication);

PhotoApplication::PhotoApplication() = default;

PhotoApplication::PhotoApplication(std::shared_ptr<PhotoLibraryDatabase> database, QString version)
    : m_database(std::move(database))
    , m_document(std::make_shared<PhotoDocument>(m_database))
    , m_version(std::move(version))
    , m_importer(std::make_unique<PhotoImporter>())
{
}

PhotoApplication::~PhotoApplication() = default;

bool PhotoApplication::importing() const
{
    return m_importer && m_importer->isRunning();
}

std::vector<std::int64_t> PhotoApplication::selectedPhotoKeys() const
{
    std::vector<std::int64_t> keys;
    std::set<std::int64_t> seen;
    const auto add = [&](const platform::Value& value) {
        if (const auto photo = value.objectAs<IPPhotoObjCProxy>(); photo && seen.insert(photo->key()).second)
            keys.push_back(photo->key());
    };
    for (const platform::Value& item : m_selection) {
        if (const auto album = item.objectAs<Album>()) {
            for (const platform::Value& photo : album->photos())
                add(photo);
        } else if (const auto event = item.objectAs<IPEventObjCProxy>()) {
            for (const platform::Value& photo : event->photos())
                add(photo);
        } else {
            add(item);
        }
    }
    return keys;
}

platform::Value PhotoApplication::document() const
{
    return m_document ? platform::Value(std::static_pointer_cast<platform::Object>(m_document)) : platform::Value();
}

platform::ValueArray PhotoApplication::documents() const
{
    return m_document ? platform::ValueArray{document()} : platform::ValueArray();
}

void PhotoApplication::openWindow()
{
    if (!m_document)
        return;
    auto controller = std::make_shared<ArchiveWinController>(m_document);
    m_document->addWindowController(controller);
    controller->synchronizeWindowTitleWithDocumentName();
}

platform::ValueArray PhotoApplication::albums() const
{
    return m_database ? m_database->albums() : platform::ValueArray();
}

platform::ValueArray PhotoApplication::events() const
{
    return m_database ? m_database->events() : platform::ValueArray();
}

platform::ValueArray PhotoApplication::keywords() const
{
    return m_database ? m_database->keywords() : platform::ValueArray();
}

platform::ValueArray PhotoApplication::photos() const
{
    return m_database ? m_database->photos() : platform::ValueArray();
}

platform::Value PhotoApplication::valueInPhotosWithUniqueID(std::int64_t uniqueID) const
{
    return m_database && uniqueID >= ScriptIDOffset ? m_database->photoForKey(uniqueID - ScriptIDOffset) : platform::Value();
}

platform::Value PhotoApplication::valueInAlbumsWithUniqueID(std::int64_t uniqueID) const
{
    return m_database && uniqueID >= ScriptIDOffset ? m_database->albumForKey(uniqueID - ScriptIDOffset) : platform::Value();
}

platform::Value PhotoApplication::valueInEventsWithUniqueID(std::int64_t uniqueID) const
{
    return m_database ? m_database->eventForKey(uniqueID) : platform::Value();
}

platform::Value PhotoApplication::valueInKeywordsWithUniqueID(std::int64_t uniqueID) const
{
    return m_database ? m_database->keywordForKey(uniqueID) : platform::Value();
}

platform::Value PhotoApplication::valueInKeywordsWithName(const QString& name) const
{
    return m_database ? m_database->keywordWithName(name) : platform::Value();
}

bool PhotoApplication::startImport(const QStringList& paths)
{
    if (!m_database || !m_importer)
        return false;
    const ImportSettings settings = m_importSettings ? m_importSettings() : ImportSettings();
    return m_importer->start(m_database, paths, settings, [this](const ImportOutcome& outcome) {
        m_lastImport = outcome;
        auto waiting = std::move(m_afterImport);
        m_afterImport.clear();
        for (auto& work : waiting)
            work();
    });
}

void PhotoApplication::whenNotImporting(std::function<void()> work)
{
    if (importing())
        m_afterImport.push_back(std::move(work));
    else
        work();
}

} // namespace iphotostandin
