#include "Varnel/Transfer/PhotoTransferTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLIndexDuplicatesOperation.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>

#include <algorithm>
#include <map>
#include <mutex>

namespace phototransfertest {

using platform::Value;
using platform::ValueDictionary;

// The libraries that catalogue() made, by path, as the snapshot model looks
// them up (an album's or photo's original library).
class CataloguedLibraries : public VLContainerServices
{
public:
    std::shared_ptr<VLLibrary> libraryWithPath(const VLManagedObject&, const QString& path) const override
    {
        std::lock_guard lock(mutex);
        const auto found = libraries.find(path);
        return found == libraries.end() ? nullptr : found->second;
    }
    mutable std::mutex mutex;
    std::map<QString, std::shared_ptr<VLLibrary>> libraries;
};

void CancellingRecorder::writeLine(const QString& line, ZRLogLevel level)
{
    LineRecorder::writeLine(line, level);
    if (fired || trigger.isEmpty() || !line.contains(trigger))
        return;
    fired = true;
    if (const auto task = operation.lock())
        task->cancel();
}

fixtures::LibraryDescription seededLibrary(const QString& name, const std::vector<SeededPhoto>& photos)
{
    using namespace fixtures;
    // The sample library's files and markers, with photos of our own.
    LibraryDescription library = sampleIPhoto8Library();
    library.name = name;
    library.keywords.clear();
    library.namedFaces.clear();
    library.iPhoto8.albumData2Albums.clear();
    library.events = {{.id = 1, .name = name + QStringLiteral(" Event"), .date = utcDate(2012, 3, 4), .keyPhoto = 1}};
    library.photos.clear();
    QStringList keywordNames;
    for (std::size_t index = 0; index < photos.size(); ++index) {
        const int id = static_cast<int>(index) + 1;
        Photo photo{.id = id, .name = QStringLiteral("%1-P%2").arg(name).arg(id),
                    .date = utcDate(2012, 3, 4, 10, id % 60), .event = 1};
        for (const QString& keyword : photos[index].keywords) {
            if (!keywordNames.contains(keyword))
                keywordNames << keyword;
            photo.keywords.push_back(keywordNames.indexOf(keyword) + 1);
        }
        ImageFile original =
            ImageFile::original(QStringLiteral("Originals/2012/Roll/IMG_%1.JPG").arg(id, 4, 10, QLatin1Char('0')));
        // Equal seeds give equal bytes, wherever the file lies.
        original.content.kind = ContentKind::Seeded;
        original.content.size = 600;
        original.content.seed = photos[index].seed;
        photo.files = {original};
        library.photos.push_back(photo);
    }
    for (int index = 0; index < keywordNames.size(); ++index)
        library.keywords.push_back({.id = index + 1, .title = keywordNames[index]});
    library.albums = {{.id = SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                       .name = QStringLiteral("Photos")}};
    for (const Photo& photo : library.photos)
        library.albums.front().photos.push_back(photo.id);
    return library;
}

fixtures::LibraryDescription seededLibrary(const QString& name, const std::vector<int>& seeds)
{
    std::vector<SeededPhoto> photos;
    for (int seed : seeds)
        photos.push_back({.seed = seed});
    return seededLibrary(name, photos);
}

fixtures::LibraryDescription seededVersion9Library(const QString& name, const std::vector<int>& seeds,
                                                   const QString& version)
{
    using namespace fixtures;
    LibraryDescription library;
    library.kind = LibraryKind::IPhoto9;
    library.version = version;
    library.extension = QStringLiteral("photolibrary");
    library.name = name;
    library.events = {{.id = 1, .name = name + QStringLiteral(" Event"), .date = utcDate(2012, 3, 4), .displayOrder = 1,
                       .keyPhoto = 1}};
    for (std::size_t index = 0; index < seeds.size(); ++index) {
        const int id = static_cast<int>(index) + 1;
        Photo photo{.id = id, .name = QStringLiteral("%1-P%2").arg(name).arg(id),
                    .date = utcDate(2012, 3, 4, 10, id % 60), .event = 1};
        ImageFile master = ImageFile::original(
            QStringLiteral("Masters/2012/03/04/20120304-100000/IMG_%1.JPG").arg(id, 4, 10, QLatin1Char('0')));
        master.content.kind = ContentKind::Seeded;
        master.content.size = 600;
        master.content.seed = seeds[index];
        photo.files = {master};
        library.photos.push_back(photo);
    }
    library.albums = {{.id = SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                       .name = QStringLiteral("Photos")}};
    for (const Photo& photo : library.photos)
        library.albums.front().photos.push_back(photo.id);
    return library;
}

void PhotoTransferTest::SetUp()
{
    ReaderTest::SetUp();
    registerDuplicateClasses();
    m_catalogue = std::make_shared<CataloguedLibraries>();
    VLContainerServices::setShared(m_catalogue);
    installIPhoto(QStringLiteral("9.4.3"));
}

void PhotoTransferTest::TearDown()
{
    resetPreservation();
    VLContainerServices::setShared(nullptr);
    m_applications.reset();
    ReaderTest::TearDown();
}

void PhotoTransferTest::installIPhoto(const QString& version)
{
    m_applications.reset();
    m_applications = std::make_unique<standinharness::ApplicationFolder>();
    standinharness::BundleContents contents;
    contents.executableFrom = QStringLiteral("/bin/true");
    contents.executableName = QStringLiteral("iPhoto");
    contents.identifier = QStringLiteral("com.apple.iPhoto");
    contents.name = QStringLiteral("iPhoto");
    contents.version = version;
    ASSERT_FALSE(m_applications->install(contents).isEmpty());
}

std::shared_ptr<VLLibrary> PhotoTransferTest::catalogue(const fixtures::LibraryDescription& description)
{
    const QString folder = m_folder.filePath(QStringLiteral("libraries/%1").arg(++m_builtLibraries));
    QDir().mkpath(folder);
    const fixtures::BuiltLibrary built = fixtures::LibraryBuilder::build(description, folder);
    auto library = makeLibrary(built.path, description.name);
    std::lock_guard lock(m_catalogue->mutex);
    m_catalogue->libraries[library->path()] = library;
    return library;
}

std::shared_ptr<VLArchive> PhotoTransferTest::unloaded(const std::shared_ptr<VLLibrary>& library)
{
    return makeArchive(library, VLArchiveTypeTransfer);
}

std::shared_ptr<VLArchive> PhotoTransferTest::loaded(const std::shared_ptr<VLLibrary>& library)
{
    const auto snapshot = unloaded(library);
    const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(snapshot);
    EXPECT_TRUE(reader) << "no reader for " << library->path().toStdString();
    if (!reader)
        return snapshot;
    reader->setAssignOriginalLibraryPath(true);
    snapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    EXPECT_TRUE(snapshot->photos()) << "the snapshot is loaded";
    return snapshot;
}

std::shared_ptr<VLPhotoTransferOperation> PhotoTransferTest::operation(
    const std::vector<std::shared_ptr<VLArchive>>& sources, const std::shared_ptr<VLArchive>& destination,
    const std::shared_ptr<VLDuplicateAnalysis>& analysis)
{
    auto task = std::make_shared<VLPhotoTransferOperation>(sources, destination, analysis);
    task->setLogger(readertest::recordingLogger(lines, true));
    lines->operation = task;
    return task;
}

std::shared_ptr<VLArchive> PhotoTransferTest::loadedForTransfer(const std::shared_ptr<VLLibrary>& library, bool trash)
{
    const auto snapshot = unloaded(library);
    const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(snapshot);
    EXPECT_TRUE(reader) << "no reader for " << library->path().toStdString();
    if (!reader)
        return snapshot;
    reader->setAssignOriginalLibraryPath(true);
    reader->setLoadSmartAlbumFilters(true);
    reader->setLoadAllPlaceAttributes(true);
    reader->setLoadAllDetectedFaceAttributes(true);
    reader->setLoadImageAdjustments(true);
    reader->setMakeTrashedPhotosVisible(trash);
    snapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    EXPECT_TRUE(snapshot->photos()) << "the snapshot is loaded";
    return snapshot;
}

void PhotoTransferTest::perform(TransferRun& run)
{
    installIPhoto(run.installed);
    const bool analyse = run.mark != TransferRun::MarkNone;
    const bool readFirst = analyse || run.readFirst;
    for (const auto& description : run.sources) {
        run.sourceLibraries.push_back(catalogue(description));
        run.sourceSnapshots.push_back(readFirst ? loadedForTransfer(run.sourceLibraries.back(), run.trash)
                                                : unloaded(run.sourceLibraries.back()));
    }
    run.destinationLibrary = catalogue(run.destination);
    run.destinationSnapshot = readFirst ? loadedForTransfer(run.destinationLibrary, run.trash)
                                        : unloaded(run.destinationLibrary);
    std::shared_ptr<VLDuplicateAnalysis> analysis;
    if (analyse) {
        auto all = run.sourceSnapshots;
        all.push_back(run.destinationSnapshot);
        analysis = markedAnalysis(all, run.mark == TransferRun::MarkDestination
                                           ? run.destinationLibrary
                                           : run.sourceLibraries[static_cast<std::size_t>(run.mark)]);
    }
    if (run.beforeRun)
        run.beforeRun(run);
    run.task = formOperation(run.sourceSnapshots, run.destinationSnapshot, analysis);
    ASSERT_TRUE(run.task) << "the version table names a form for iPhoto " << run.installed.toStdString();
    run.task->setCombineAlbumContents(run.combine);
    run.task->setCopySpecialAlbums(run.specialAlbums);
    run.task->setCopyLibraryAlbum(run.libraryAlbum);
    run.task->setAddLibraryNameToSpecialAlbums(run.addLibraryName);
    run.task->setCopyPhotosInTrash(run.trash);
    this->run(run.task);
    EXPECT_FALSE(run.task->operationError())
        << run.task->operationError()->localizedDescription().toStdString();
}

std::shared_ptr<VLPhotoTransferOperation> PhotoTransferTest::formOperation(
    const std::vector<std::shared_ptr<VLArchive>>& sources, const std::shared_ptr<VLArchive>& destination,
    const std::shared_ptr<VLDuplicateAnalysis>& analysis)
{
    auto task = VLPhotoTransferOperation::photoTransferOperationForSourceArchives(sources, destination, analysis);
    if (task) {
        task->setLogger(readertest::recordingLogger(lines, true));
        lines->operation = task;
    }
    return task;
}

QStringList PhotoTransferTest::linesEndingWith(const QString& text) const
{
    QStringList found;
    for (const QString& line : lines->lines())
        if (line.endsWith(text))
            found << line;
    return found;
}

void PhotoTransferTest::run(const std::shared_ptr<VLPhotoTransferOperation>& task)
{
    task->start();
    pump();
}

std::shared_ptr<VLDuplicateAnalysis> PhotoTransferTest::markedAnalysis(
    const std::vector<std::shared_ptr<VLArchive>>& snapshots, const std::shared_ptr<VLLibrary>& markLibrary)
{
    auto indexing = std::make_shared<VLIndexDuplicatesOperation>(snapshots);
    indexing->start();
    pump();
    EXPECT_FALSE(indexing->operationError());
    const auto analysis = indexing->duplicateAnalysis();
    if (!analysis || !markLibrary)
        return analysis;
    auto rule = std::make_shared<VLDuplicateRule>();
    rule->setChooseSinglePhoto(true);
    rule->setDuplicateCriteria(
        {VLDuplicateCriterion::criterionWithSpecDictionary({{QStringLiteral("identifier"), Value("belongsToLibrary")},
                                                            {QStringLiteral("operator"), Value(0)},
                                                            {QStringLiteral("userValue"), Value(markLibrary->GUID())}}),
         VLDuplicateCriterion::criterionWithSpecDictionary({{QStringLiteral("identifier"), Value("random")}})});
    rule->setActionSpecs({VLActionSpec::specWithClass(&VLMarkPhotoDuplicateAction::staticClass(), 0)});
    for (const auto& group : analysis->duplicateGroups())
        rule->applyToDuplicateGroup(*group);
    return analysis;
}

void PhotoTransferTest::resetPreservation()
{
    auto defaults = platform::UserDefaults::standardUserDefaults();
    for (const QString& key : m_setDefaults)
        defaults->removeObjectForKey(key);
    m_setDefaults.clear();
}

void PhotoTransferTest::setPreserve(const QString& key, bool value)
{
    platform::UserDefaults::standardUserDefaults()->setBool(value, key);
    m_setDefaults << key;
}

std::vector<VLPhoto*> PhotoTransferTest::insertedPhotos(VLArchive& destination)
{
    std::vector<VLPhoto*> made;
    if (const auto photos = destination.photos()) {
        for (VLPhoto* photo : *photos)
            if (photo->idValue() < 0)
                made.push_back(photo);
    }
    std::sort(made.begin(), made.end(), [](VLPhoto* a, VLPhoto* b) { return a->idValue() > b->idValue(); });
    return made;
}

QStringList PhotoTransferTest::names(const std::vector<VLPhoto*>& photos)
{
    QStringList list;
    for (VLPhoto* photo : photos)
        list << photo->name();
    return list;
}

} // namespace phototransfertest
