#pragma once

// What the tests of the commit's photo changes share:
//   - a destination "Alpha" of the stand-in's version holding photos 1 to n
//     (each with an original), the keywords "Holiday", "Beach" and "Family",
//     the library album, the trash, the flagged album and the albums "Trips"
//     (photo 1), "Walks" (photo 2) and "Shore" (photo 3), written by the fixture builder as
//     iPhoto writes them, and made iPhoto's current library;
//   - the library read into a transfer snapshot by the reader of its format
//     (iPhoto 8: the SQLite reader, iPhoto 9: the RedRock reader), both for
//     the commit's changes and to read back what the commit wrote;
//   - a commit that records every event it sends through its sub-operations,
//     as readable lines, and hands the snapshot back to the main thread when
//     it is done.
//
// Event lines:
//   "setd photo <key> {<code>,<code>}"   properties set together ('pALL')
//   "setd photo <key> <code>"           one property
//   "ASSK photo <key> <n> keywords"     'PHOT' and the keyword count
//   "TRSH <n>"                          photos in one batch
//   "ADD  <album key> <n>"              photos added to the album
//   "EDIT photo <key> PATH <file name> [ESTA] [ELST]"
//   "isal", "other <class>/<id>"

#include "VLCommitTestSupport.h"

#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLScriptObject/VLScriptModelRegistration.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"
#include "Varnel/Source/Model/VLIDList.h"

#include "EventGlue/CUScriptObject.h"
#include "Platform/ObjectStore/EntityDescription.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AUObjectSpecifier.h"
#include "EventGlue/AURecord.h"
#include "EventGlue/AUType.h"
#include "EventGlue/CUAppleEventOperation.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "tests/fixtures/LibraryBuilder.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include <QtCore/QFileInfo>

namespace commitphotostest {

using namespace commitframetest;
using platform::FourCharCode;
using platform::fourCC;

constexpr std::int64_t TripsID = 100;
constexpr std::int64_t WalksID = 101;
constexpr std::int64_t ShoreID = 102;

// Photos 1 to `count` of one event, an original each; keywords 1 "Holiday",
// 2 "Beach", 3 "Family"; photo 1 carries "Holiday".
inline fixtures::LibraryDescription alphaWithPhotos(const QString& version, int count)
{
    fixtures::LibraryDescription description;
    description.kind = isIPhoto8(version) ? fixtures::LibraryKind::IPhoto8 : fixtures::LibraryKind::IPhoto9;
    description.name = QStringLiteral("Alpha");
    description.extension = QStringLiteral("photolibrary");
    description.version = version;
    description.keywords = {{.id = 1, .title = QStringLiteral("Holiday")},
                            {.id = 2, .title = QStringLiteral("Beach")},
                            {.id = 3, .title = QStringLiteral("Family")}};
    description.events = {{.id = 1, .name = QStringLiteral("Coast"), .date = fixtures::utcDate(2012, 5, 12), .keyPhoto = 1}};
    const QString folder = isIPhoto8(version) ? QStringLiteral("Originals/2012/Coast") : QStringLiteral("Masters/2012/05/12/20120512-100000");
    std::vector<fixtures::Id> all;
    for (int i = 1; i <= count; ++i) {
        fixtures::ImageFile original = fixtures::ImageFile::original(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i, 4, 10, QLatin1Char('0')));
        original.content = {.kind = fixtures::ContentKind::Jpeg, .exifDate = fixtures::utcDate(2012, 5, 12, 10, i % 60), .seed = i};
        fixtures::Photo photo{.id = i, .name = QStringLiteral("Photo %1").arg(i), .date = fixtures::utcDate(2012, 5, 12, 10, i % 60),
                              .event = 1, .files = {original}};
        if (i == 1)
            photo.keywords = {1};
        description.photos.push_back(photo);
        all.push_back(i);
    }
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = all},
        {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
        {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
        {.id = TripsID, .name = QStringLiteral("Trips"), .siblingOrder = 1, .photos = {1}},
        {.id = WalksID, .name = QStringLiteral("Walks"), .siblingOrder = 2, .photos = {2}},
        {.id = ShoreID, .name = QStringLiteral("Shore"), .siblingOrder = 3, .photos = {3}},
    };
    return description;
}

// The photo key a photo's unique-ID specifier names; -1 for anything else.
inline std::int64_t photoKeyOf(const AUDescriptorPtr& descriptor)
{
    const auto specifier = descriptor ? std::dynamic_pointer_cast<AUObjectSpecifier>(descriptor->coerceToObjectSpecifier()) : nullptr;
    if (!specifier || !specifier->keyData())
        return -1;
    const platform::Value id = specifier->keyData()->objectValue();
    if (!id.isNumber())
        return -1;
    const std::int64_t unique = id.toInt64();
    return unique >= (std::int64_t(1) << 32) ? unique - (std::int64_t(1) << 32) : unique;
}

inline std::vector<AUDescriptorPtr> itemsOf(const AUDescriptorPtr& descriptor)
{
    const auto list = std::dynamic_pointer_cast<AUList>(descriptor);
    return list ? list->allDescriptors() : std::vector<AUDescriptorPtr>{descriptor};
}

inline QString codeOf(const AUDescriptorPtr& descriptor)
{
    const auto type = std::dynamic_pointer_cast<AUType>(descriptor);
    return type ? type->type().toString() : QStringLiteral("?");
}

// The photo property of iPhoto's scripting model with that code ("name" for
// 'pnam'); the code itself when none has it.
inline QString photoKeyForCode(FourCharCode code)
{
    if (const platform::EntityDescription* entity = CUScriptObject::entityDescriptionForClass(VLScriptPhoto::staticClass()))
        for (const auto& [name, property] : entity->propertiesByName())
            if (appleEventCode(*property) == code)
                return name;
    return code.toString();
}

// One line for an event the commit sent (see the file comment).
inline QString describeEvent(const std::shared_ptr<AUAppleEvent>& event)
{
    const QString eventClass = codeOf(event->attributeForKeyword(platform::aetype::KeyEventClass));
    const QString eventID = codeOf(event->attributeForKeyword(platform::aetype::KeyEventID));
    const AUDescriptorPtr direct = event->directObject();
    if (eventID == QLatin1String("setd")) {
        const auto property = direct ? std::dynamic_pointer_cast<AUObjectSpecifier>(direct->coerceToObjectSpecifier()) : nullptr;
        if (!property)
            return QStringLiteral("setd ?");
        const auto codeType = std::dynamic_pointer_cast<AUType>(property->keyData());
        const FourCharCode code = codeType ? codeType->type() : FourCharCode();
        QString line = QStringLiteral("setd photo %1 ").arg(photoKeyOf(property->container()));
        if (code != fourCC("pALL"))
            return line + photoKeyForCode(code);
        QStringList keys;
        if (const auto record = std::dynamic_pointer_cast<AURecord>(event->parameterForKeyword(fourCC("data"))))
            for (const platform::Value& key : record->allKeys())
                keys << photoKeyForCode(FourCharCode(static_cast<std::uint32_t>(key.toInt64())));
        keys.sort();
        return line + QLatin1Char('{') + keys.join(u',') + QLatin1Char('}');
    }
    if (eventID == QLatin1String("ASSK"))
        return QStringLiteral("ASSK photo %1 %2 keywords")
            .arg(photoKeyOf(event->parameterForKeyword(fourCC("PHOT"))))
            .arg(itemsOf(direct).size());
    if (eventID == QLatin1String("TRSH"))
        return QStringLiteral("TRSH %1").arg(itemsOf(direct).size());
    if (eventID == QLatin1String("ADD "))
        return QStringLiteral("ADD  %1 %2").arg(photoKeyOf(event->parameterForKeyword(fourCC("to  ")))).arg(itemsOf(direct).size());
    if (eventID == QLatin1String("EDIT")) {
        const auto items = itemsOf(direct);
        QString line = QStringLiteral("EDIT photo %1").arg(items.empty() ? -1 : photoKeyOf(items.front()));
        if (const AUDescriptorPtr path = event->parameterForKeyword(fourCC("PATH")))
            line += QStringLiteral(" PATH ") + QFileInfo(path->objectValue().toString()).fileName();
        if (event->parameterForKeyword(fourCC("ESTA")))
            line += QStringLiteral(" ESTA");
        if (event->parameterForKeyword(fourCC("ELST")))
            line += QStringLiteral(" ELST");
        return line;
    }
    if (eventID == QLatin1String("isal"))
        return QStringLiteral("isal");
    return QStringLiteral("other %1/%2").arg(eventClass, eventID);
}

// A commit of the form Base that records the events of its sub-operations
// and gives its snapshot's context up when it is done, so that the test's
// main thread can read it again.
template <class Base>
class RecordingCommit : public ObservedCommit<Base>
{
public:
    using ObservedCommit<Base>::ObservedCommit;

    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // The recorded lines that begin with `prefix`.
    QStringList eventsStartingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : events())
            if (line.startsWith(prefix))
                found << line;
        return found;
    }

    // Called on the commit's thread with each event's line before it is sent.
    std::function<void(const QString& line, VLCommitChangesOperation& commit)> beforeEvent;

    void setSubOperation(const std::shared_ptr<ZROperation>& operation) override
    {
        if (const auto sending = std::dynamic_pointer_cast<CUAppleEventOperation>(operation)) {
            const QString line = describeEvent(sending->appleEvent());
            {
                std::lock_guard lock(m_mutex);
                m_events << line;
            }
            if (beforeEvent)
                beforeEvent(line, *this);
        }
        ObservedCommit<Base>::setSubOperation(operation);
    }

protected:
    void cleanup() override
    {
        ObservedCommit<Base>::cleanup();
        if (const auto archive = this->destinationArchive())
            if (const auto context = archive->managedObjectContext())
                context->releaseFromThread();
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
};

class CommitPhotosTest : public CommitStandInTest, public ::testing::WithParamInterface<const char*>
{
protected:
    QString version() const { return QString::fromLatin1(GetParam()); }

    void SetUp() override
    {
        CommitStandInTest::SetUp();
        // iPhoto's scripting model, as the application registers it at start-up.
        const platform::ErrorPtr registration = VLRegisterScriptModel();
        ASSERT_FALSE(registration) << registration->description().toStdString();
        // The snapshot model and its value transformers, loaded once per
        // process from the test's own resources before the program's test
        // bundle becomes the main bundle.
        ASSERT_TRUE(VarnTestSnapshot::prepareModel());
    }

    // The stand-in of the test's version installed, Alpha made from the
    // description and made iPhoto's current library.
    void prepare(const fixtures::LibraryDescription& description)
    {
        installIPhoto(version());
        VLLibraryManager::resetSharedManagerForTesting();
        const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
        QDir(where).removeRecursively();
        QDir().mkpath(where);
        alphaPath = fixtures::LibraryBuilder::build(description, where).path;
        setCurrentIPhotoLibrary(alphaPath);
        manager = VLLibraryManager::create();
        manager->setAutosave(false);
        alpha = manager->activeLibrary();
        ASSERT_TRUE(alpha);
    }

    // Alpha read into a new transfer snapshot on this thread; null (and the
    // test fails) when the read fails.
    std::shared_ptr<VLArchive> read()
    {
        auto archive = std::make_shared<VLArchive>(alpha);
        archive->setUseSQLiteStore(true);
        std::shared_ptr<VLArchiveLoadOperation> reader;
        if (isIPhoto8(version()))
            reader = std::make_shared<VLSQLiteLoadOperation>();
        else
            reader = std::make_shared<VLRedRockLoadOperation>();
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        if (const platform::ErrorPtr error = reader->operationError()) {
            ADD_FAILURE() << "reading Alpha: " << error->localizedDescription().toStdString();
            return nullptr;
        }
        if (!archive->photos()) {
            ADD_FAILURE() << "reading Alpha gave no photos";
            return nullptr;
        }
        return archive;
    }

    // A recording commit of the version's form over the snapshot.
    std::shared_ptr<VLCommitChangesOperation> recordingCommit(const std::shared_ptr<VLArchive>& archive,
                                                              const std::shared_ptr<CommitObserver>& observer)
    {
        if (isIPhoto8(version()))
            return std::make_shared<RecordingCommit<VLCommitChangesVersion8Operation>>(archive, observer);
        return std::make_shared<RecordingCommit<VLCommitChangesVersion9Operation>>(archive, observer);
    }

    // Sets the recording commit's hook before each event.
    static void setBeforeEvent(const std::shared_ptr<VLCommitChangesOperation>& commit,
                               std::function<void(const QString&, VLCommitChangesOperation&)> hook)
    {
        if (const auto eight = std::dynamic_pointer_cast<RecordingCommit<VLCommitChangesVersion8Operation>>(commit))
            eight->beforeEvent = std::move(hook);
        else if (const auto nine = std::dynamic_pointer_cast<RecordingCommit<VLCommitChangesVersion9Operation>>(commit))
            nine->beforeEvent = std::move(hook);
    }

    static QStringList eventsOf(const std::shared_ptr<VLCommitChangesOperation>& commit)
    {
        if (const auto eight = std::dynamic_pointer_cast<RecordingCommit<VLCommitChangesVersion8Operation>>(commit))
            return eight->events();
        if (const auto nine = std::dynamic_pointer_cast<RecordingCommit<VLCommitChangesVersion9Operation>>(commit))
            return nine->events();
        return {};
    }

    // Runs the commit over the snapshot to its end with a log that keeps its
    // lines; the snapshot's changes are handed to the commit's thread first
    // and come back to this thread after it.
    void run(const std::shared_ptr<VLCommitChangesOperation>& commit, const std::shared_ptr<VLArchive>& archive)
    {
        if (const auto context = archive->managedObjectContext()) {
            context->processPendingChanges();
            pumpMainQueue();
            context->releaseFromThread();
        }
        commit->setLogger(vloperationtest::capturingLogger(log));
        ASSERT_TRUE(vloperationtest::runToEnd(commit));
    }

    static void pumpMainQueue()
    {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        platform::MainQueue::async([ran] { ran->store(true); });
        platform::runMainLoopUntil([ran] { return ran->load(); }, Patience);
    }

    static QStringList keywordNames(VLPhoto* photo)
    {
        QStringList names;
        for (VLKeyword* keyword : photo->keywords().toVector())
            names << keyword->name();
        names.sort();
        return names;
    }

    static VLKeyword* keywordNamed(VLArchive& archive, const QString& name)
    {
        for (VLKeyword* keyword : archive.keywords().value_or(std::vector<VLKeyword*>{}))
            if (keyword->name() == name)
                return keyword;
        ADD_FAILURE() << "no keyword " << name.toStdString();
        return nullptr;
    }

    // The album's photo list with these ids added at its end, as a transfer
    // changes it.
    static void appendPhotos(VLAlbum* album, const std::vector<std::int64_t>& ids)
    {
        auto list = album->photoIDList() ? album->photoIDList()->copy() : std::make_shared<VLIDList>();
        for (std::int64_t id : ids)
            list->addId(id);
        album->setPhotoIDList(list);
    }

    static std::vector<std::int64_t> idsOf(VLAlbum* album)
    {
        return album && album->photoIDList() ? album->photoIDList()->ids() : std::vector<std::int64_t>{};
    }

    std::shared_ptr<vloperationtest::LineCapture> log = std::make_shared<vloperationtest::LineCapture>();
};

inline std::string versionName(const ::testing::TestParamInfo<const char*>& info)
{
    return "iPhoto" + QString::fromLatin1(info.param).replace(u'.', u'_').toStdString();
}

} // namespace commitphotostest
