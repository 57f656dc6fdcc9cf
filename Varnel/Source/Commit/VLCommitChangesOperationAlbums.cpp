// The commit's steps 6 to 8: the albums, folders and smart albums new in the
// snapshot are made in iPhoto, new albums are put into their folders, and the
// new keywords are made, all through the plug-in's own events ('NEWA',
// 'ADD ', 'ADDK'), since iPhoto's scripting cannot make them.
//
// Each album, folder child and keyword is one item: its error goes through
// logError() and the next item follows; a cancellation (or any error while
// there is no task log) ends the step. After every item the commit looks for
// a crashed iPhoto: the item's error is logged, iPhoto is relaunched as
// after a crashed import, and the next item reaches a running iPhoto instead
// of failing against a dead one.

#include "Varnel/Source/Commit/VLCommitChangesOperation.h"

#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"
#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptKeyword.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUObjectSpecifier.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QHash>

#include <algorithm>
#include <iterator>

using platform::ErrorPtr;
using platform::Value;

namespace vlcommitchangesoperationalbums {

// Album group 4: the user's albums, folders and smart albums.
constexpr std::int64_t UserAlbumsGroupID = 4;

// The error of an album that iPhoto was to be given but that has no
// identifier of iPhoto's: its creation failed (and was logged). Sending it
// anyway would name no album, and the plug-in passes such a name over
// without an error, so the membership would be lost without a word.
ErrorPtr albumNotCreatedError(VLAlbum& child, VLAlbum& folder, VLAlbum& missing)
{
    return errorWithDescription(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCommitChangesOperation.errorDescription.albumNotCreated"),
        QStringLiteral("The album “%@” could not be added to the folder “%@” because “%@” was not created in iPhoto"),
        child.name(), folder.name(), missing.name()));
}

} // namespace vlcommitchangesoperationalbums

using namespace vlcommitchangesoperationalbums;

// ---- step 6: albums, folders and smart albums

ErrorPtr VLCommitChangesOperation::createNewAlbums()
{
    beginSegment(VLCommitSegmentCreateAlbums);
    const auto archive = destinationArchive();

    // Depth first in the stored order, so that every folder comes before its children.
    std::vector<VLAlbum*> albums;
    if (archive) {
        for (VLAlbumGroup* group : archive->albumGroups().value_or(std::vector<VLAlbumGroup*>{})) {
            if (group->idValue() != UserAlbumsGroupID)
                continue;
            for (VLAlbum* album : group->orderedRecursiveChildAlbums())
                if (album->isInserted())
                    albums.push_back(album);
            break;
        }
    }

    // Temporary identifier -> iPhoto's, for this step only.
    QHash<std::int64_t, std::int64_t> identifiers;
    std::vector<VLAlbum*> parentsToReorder;
    ErrorPtr error;
    if (!albums.empty())
        error = beginStepInIPhoto(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.step.createAlbums"),
                                                                    QStringLiteral("creating albums")));
    for (VLAlbum* album : albums) {
        if (error)
            break;
        const QString name = album->name();
        updateProgressMessage(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesOperation.progress.createAlbum"), QStringLiteral("Creating album “%@”…"), name));
        // A smart album whose conditions cannot be written is not made: made
        // without them it would match every photo.
        QByteArray data;
        if (auto* smartAlbum = dynamic_cast<VLSmartAlbum*>(album))
            data = smartAlbum->archiverData(&error);
        else
            data = album->archiverData();
        std::shared_ptr<VLScriptAlbum> scriptAlbum;
        if (!error)
            scriptAlbum = createAlbumWithName(textForLibrary(name), album->containerType(), data, &error);
        if (scriptAlbum) {
            album->setScriptObject(scriptAlbum);
            identifiers.insert(album->idValue(), scriptAlbum->idValue());
            album->setIdValue(scriptAlbum->idValue());
            if (VLAlbum* parent = album->parentAlbum();
                parent && std::find(parentsToReorder.begin(), parentsToReorder.end(), parent) == parentsToReorder.end())
                parentsToReorder.push_back(parent);
            if (const QString comment = album->comment(); !comment.isEmpty())
                (void)performSubOperation(scriptAlbum->operationToSetPropertyValue(Value(textForLibrary(comment)), QStringLiteral("comment")),
                                          0.0f, &error);
        }
        error = checkForCrashAfterItem(
            error,
            ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesOperation.log.creatingAlbumCrash"),
                QStringLiteral("iPhoto unexpectedly quit while creating the album “%@”, relaunching iPhoto and continuing to the next album…"),
                name));
        incrementSegmentPercentComplete(1.0f / float(albums.size()));
        error = logError(error);
        if (!error)
            error = checkForCancellation();
        if (error)
            break;
    }

    // The parents' orderings name their new children by iPhoto's
    // identifiers; an entry whose album was not created stays as it is.
    for (VLAlbum* parent : parentsToReorder) {
        const Value old = parent->orderingForKey(VLContainer::childAlbumsKey());
        if (!old.isArray())
            continue;
        platform::ValueArray ordering;
        ordering.reserve(old.array().size());
        for (const Value& entry : old.array()) {
            if (entry.isNumber() && entry.toInt64() < 0 && identifiers.contains(entry.toInt64()))
                ordering.push_back(Value(identifiers.value(entry.toInt64())));
            else
                ordering.push_back(entry);
        }
        parent->setOrdering(ordering, VLContainer::childAlbumsKey());
    }

    endSegment(VLCommitSegmentCreateAlbums);
    return error;
}

std::shared_ptr<VLScriptAlbum> VLCommitChangesOperation::createAlbumWithName(const QString& name,
                                                                          platform::FourCharCode type,
                                                                          const QByteArray& data, ErrorPtr* error)
{
    QString kind;
    if (type == VLPluginEvents::SmartAlbumType)
        kind = ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.albumType.smartAlbum"),
                                                 QStringLiteral("smart album"));
    else if (type == VLPluginEvents::FolderType)
        kind = ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.albumType.folder"),
                                                 QStringLiteral("folder"));
    else
        kind = ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.albumType.album"),
                                                 QStringLiteral("album"));
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.createAlbum"),
                                                    QStringLiteral("Creating %@ ”%@“"), kind, name));

    const auto send = CUAppleEventOperation::operationWithAppleEvent(
        VLPluginEvents::newAlbumEvent(scriptApplication()->address(), name, type, data));
    ErrorPtr failure;
    (void)performSubOperation(send, 0.0f, &failure);
    std::shared_ptr<VLScriptAlbum> album;
    if (!failure)
        album = VLPluginEvents::albumFromNewAlbumReply(send->replyEvent(), &failure);
    platform::setError(error, failure);
    return album;
}

// ---- step 7: new albums into their folders

ErrorPtr VLCommitChangesOperation::buildAlbumHierarchy()
{
    const auto archive = destinationArchive();
    const QString childAlbumsKey = VLContainer::childAlbumsKey();
    // Fetched, not taken from the snapshot's caches: those are keyed by
    // identifiers, which the previous step has just changed.
    std::vector<VLAlbum*> folders;
    if (archive) {
        for (platform::ManagedObject* object :
             archive->fetchAllObjectsForEntityName(QStringLiteral("VLAlbum")).value_or(std::vector<platform::ManagedObject*>{})) {
            auto* album = dynamic_cast<VLAlbum*>(object);
            if (!album || album->containerType() != VLPluginEvents::FolderType)
                continue;
            if (album->isInserted() || album->changedValues().count(childAlbumsKey))
                folders.push_back(album);
        }
    }

    const QString message = ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCommitChangesOperation.progress.buildAlbumHierarchy"), QStringLiteral("Building album hierarchy…"));
    updateProgressMessage(message);
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.buildAlbumHierarchy"),
                                                    QStringLiteral("Building album hierarchy…")));

    // iPhoto 9.4 and later put an album moved into a folder first, earlier
    // versions last. There the children go last to first, and the children
    // already in the folder that stand before its last new one are moved
    // too, so that the folder keeps the snapshot's order instead of holding
    // its new albums reversed and ahead of the old ones.
    const auto installed = VLIPhotoVersion();
    const bool movedAlbumGoesFirst =
        ZRVersionNumberIsAtLeast(installed, QStringLiteral("9.4"));

    ErrorPtr error;
    if (!folders.empty())
        error = beginStepInIPhoto(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesOperation.step.buildAlbumHierarchy"), QStringLiteral("building the album hierarchy")));
    for (VLAlbum* folder : folders) {
        if (error)
            break;
        const std::vector<platform::ManagedObject*> saved = folder->committedOrderedValueForKey(childAlbumsKey);
        const std::vector<VLAlbum*> children = folder->orderedChildAlbums();
        const auto isNew = [&saved](VLAlbum* child) { return std::find(saved.begin(), saved.end(), child) == saved.end(); };
        std::vector<VLAlbum*> toSend;
        if (!movedAlbumGoesFirst) {
            std::copy_if(children.begin(), children.end(), std::back_inserter(toSend), isNew);
        } else {
            const auto lastNew = std::find_if(children.rbegin(), children.rend(), isNew);
            toSend.assign(lastNew, children.rend());
        }
        for (VLAlbum* child : toSend) {
            if (isNew(child))
                logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.addAlbum"),
                                                                QStringLiteral("Adding album ”%@“ to folder “%@”"),
                                                                child->name(), folder->name()));
            else
                logDebugString(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLCommitChangesOperation.log.keepAlbumInPlace"),
                    QStringLiteral("Moving album ”%@“ back to its place in folder “%@”"), child->name(), folder->name()));
            error = nullptr;
            if (folder->hasTemporaryID())
                error = albumNotCreatedError(*child, *folder, *folder);
            else if (child->hasTemporaryID())
                error = albumNotCreatedError(*child, *folder, *child);
            else
                (void)performSubOperation(folder->scriptAlbum()->operationToAddChildAlbum(child->scriptAlbum()), 0.0f,
                                          &error);
            error = checkForCrashAfterItem(
                error,
                ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLCommitChangesOperation.log.addingAlbumCrash"),
                    QStringLiteral("iPhoto unexpectedly quit while adding the album “%@” to the folder “%@”, relaunching iPhoto and continuing…"),
                    child->name(), folder->name()));
            error = logError(error);
            if (!error)
                error = checkForCancellation();
            if (error)
                break;
        }
        // An error that survives ends this folder's children; a cancellation ends the step.
        if (error && isUserCancelledError(error))
            return error;
    }
    return error;
}

// ---- step 8: keywords

ErrorPtr VLCommitChangesOperation::createNewKeywords()
{
    std::vector<VLKeyword*> keywords;
    if (const auto archive = destinationArchive())
        if (const auto context = archive->managedObjectContext())
            for (platform::ManagedObject* object : context->insertedObjects())
                if (auto* keyword = dynamic_cast<VLKeyword*>(object))
                    keywords.push_back(keyword);

    beginSegment(VLCommitSegmentCreateKeywords);
    ErrorPtr error;
    if (!keywords.empty())
        error = beginStepInIPhoto(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.step.createKeywords"),
                                                                    QStringLiteral("creating keywords")));
    for (VLKeyword* keyword : keywords) {
        if (error)
            break;
        const QString name = keyword->name();
        updateProgressMessage(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesOperation.progress.createKeyword"), QStringLiteral("Creating keyword “%@”…"), name));
        if (const auto scriptKeyword = createKeywordWithName(textForLibrary(name), &error))
            keyword->setScriptObject(scriptKeyword);
        error = checkForCrashAfterItem(
            error,
            ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesOperation.log.creatingKeywordCrash"),
                QStringLiteral("iPhoto unexpectedly quit while creating the keyword “%@”, relaunching iPhoto and continuing to the next keyword…"),
                name));
        incrementSegmentPercentComplete(1.0f / float(keywords.size()));
        error = logError(error);
        if (!error)
            error = checkForCancellation();
        if (error)
            break;
    }
    endSegment(VLCommitSegmentCreateKeywords);
    return error;
}

std::shared_ptr<VLScriptKeyword> VLCommitChangesOperation::createKeywordWithName(const QString& name, ErrorPtr* error)
{
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.createKeyword"),
                                                    QStringLiteral("Creating keyword “%@”"), name));
    // iPhoto keeps no keyword without a name: the plug-in would answer as if
    // it had made one, and photos would later be given a keyword that is not there.
    if (name.isEmpty()) {
        platform::setError(error, errorWithDescription(ZRLocalizedStringWithDefaultValue(
                                      QStringLiteral("VLCommitChangesOperation.errorDescription.keywordWithoutName"),
                                      QStringLiteral("A keyword without a name cannot be created in iPhoto"))));
        return nullptr;
    }
    ErrorPtr failure;
    (void)sendAppleEventAsync(VLPluginEvents::newKeywordEvent(VLIPhotoAddress(), name), &failure);
    if (failure) {
        platform::setError(error, failure);
        return nullptr;
    }
    auto keyword = std::make_shared<VLScriptKeyword>();
    keyword->setSpecifier(AUObjectSpecifier::nameSpecifierWithContainer(nullptr, platform::fourCC("ikwd"), name));
    return keyword;
}
