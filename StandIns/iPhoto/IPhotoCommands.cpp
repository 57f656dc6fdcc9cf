#include "StandIns/iPhoto/IPhotoCommands.h"

#include "StandIns/iPhoto/Album.h"
#include "StandIns/iPhoto/IPKeyword.h"
#include "StandIns/iPhoto/IPPhotoObjCProxy.h"
#include "StandIns/iPhoto/PhotoApplication.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"
#include "StandIns/iPhoto/ScriptEngine.h"
#include "StandIns/iPhoto/ScriptError.h"

using platform::AEDescriptor;
namespace aestatus = platform::aestatus;
namespace aetype = platform::aetype;

namespace iphotostandin {

namespace {

std::vector<standin::Id> commandPhotoKeys(ScriptEngine& engine, const AEDescriptor& specifiers)
{
    std::vector<standin::Id> keys;
    for (const auto& object : engine.objects(specifiers)) {
        const auto photo = std::dynamic_pointer_cast<IPPhotoObjCProxy>(object);
        if (!photo)
            throw ScriptError(aestatus::CoercionFailed, QStringLiteral("Expected photos but got %1.").arg(object->className()));
        keys.push_back(photo->key());
    }
    return keys;
}

std::shared_ptr<Album> commandAlbum(ScriptEngine& engine, const AEDescriptor& specifier)
{
    const auto objects = engine.objects(specifier);
    const auto album = objects.size() == 1 ? std::dynamic_pointer_cast<Album>(objects.front()) : nullptr;
    if (!album)
        throw ScriptError(aestatus::CoercionFailed, QStringLiteral("Expected an album."));
    return album;
}

QStringList commandPaths(const AEDescriptor& paths)
{
    QStringList result;
    const auto add = [&](const AEDescriptor& item) {
        if (item.type() != aetype::UnicodeText && item.type() != aetype::Text)
            throw ScriptError(aestatus::CoercionFailed, QStringLiteral("Import paths must be text."));
        result << platform::aeTextValue(item).value_or(QString());
    };
    if (paths.isList()) {
        std::int32_t count = 0;
        paths.count(count);
        for (std::int32_t i = 1; i <= count; ++i)
            add(*paths.itemAt(i));
    } else {
        add(paths);
    }
    return result;
}

} // namespace

void registerIPhotoCommands(ScriptEngine& engine, PhotoApplication& application)
{
    engine.registerCommandClass(QStringLiteral("IPhotoSelectCommand"), [&application](ScriptEngine& engine, const ScriptCall& call) {
        platform::ValueArray selection;
        for (auto& object : engine.objects(call.direct()))
            selection.push_back(platform::Value(std::move(object)));
        application.setSelection(selection);
        return AEDescriptor();
    });
    engine.registerCommandClass(QStringLiteral("IPhotoRemoveCommand"), [&application](ScriptEngine& engine, const ScriptCall& call) {
        const std::vector<standin::Id> photos = commandPhotoKeys(engine, call.direct());
        const AEDescriptor from = call.argument(QStringLiteral("from"));
        if (from.type() != aetype::Null)
            application.database()->removePhotosFromAlbum(commandAlbum(engine, from)->key(), photos);
        else if (!photos.empty())
            application.database()->movePhotosToTrash(photos);
        return AEDescriptor();
    });
    engine.registerCommandClass(QStringLiteral("IPhotoAddCommand"), [&application](ScriptEngine& engine, const ScriptCall& call) {
        const std::vector<standin::Id> photos = commandPhotoKeys(engine, call.direct());
        const auto album = commandAlbum(engine, call.argument(QStringLiteral("to")));
        if (photos.empty())
            return AEDescriptor();
        // Photos added to the flagged album are flagged: its members are the flags.
        if (album->type() == static_cast<std::int32_t>(platform::fourCC("flag").value())) {
            standin::PhotoChanges flag;
            flag.flagged = true;
            for (standin::Id photo : photos)
                application.database()->changePhoto(photo, flag);
            return AEDescriptor();
        }
        application.database()->addPhotosToAlbum(album->key(), photos);
        return AEDescriptor();
    });
    engine.registerCommandClass(QStringLiteral("IPhotoAssignKeywordCommand"), [&application](ScriptEngine&, const ScriptCall& call) {
        const AEDescriptor name = call.argument(QStringLiteral("string"));
        if (name.type() != aetype::UnicodeText && name.type() != aetype::Text)
            throw ScriptError(aestatus::CoercionFailed, QStringLiteral("A keyword is named by text."));
        const QString text = platform::aeTextValue(name).value_or(QString());
        const auto keyword = application.database()->keywordWithName(text).objectAs<IPKeyword>();
        if (!keyword)
            throw ScriptError(aestatus::NoSuchObject, QStringLiteral("Can't get keyword \"%1\".").arg(text));
        const std::vector<std::int64_t> photos = application.selectedPhotoKeys();
        if (!photos.empty())
            application.database()->assignKeywords({keyword->key()}, std::vector<standin::Id>(photos.begin(), photos.end()));
        return AEDescriptor();
    });
    engine.registerCommandClass(QStringLiteral("IPhotoReverseGeocodeCommand"), [&application](ScriptEngine& engine, const ScriptCall& call) {
        for (standin::Id photo : commandPhotoKeys(engine, call.direct()))
            application.database()->recordPlaceLookup(photo);
        return AEDescriptor();
    });
    engine.registerCommandClass(QStringLiteral("IPhotoImportCommand"), [&application](ScriptEngine&, const ScriptCall& call) {
        const QStringList paths = commandPaths(call.argument(QStringLiteral("from")));
        if (!application.startImport(paths))
            throw ScriptError(scripterror::Busy, QStringLiteral("iPhoto is importing already."));
        return AEDescriptor();
    });
}

} // namespace iphotostandin
