#pragma once

// What the photo transfer tests share: fixture libraries read by the
// registry's readers, an installed iPhoto of a chosen version (the version
// table's photo attributes follow it), duplicate analyses made by the
// duplicate finder's own indexing task and marked by a rule built here
// (the photo of one library, else any one photo, gets the mark), and the
// task log kept in memory.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "support/StandIns/StandInHarness.h"

#include "tests/fixtures/LibraryDescription.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <cstdint>
#include <memory>
#include <vector>

class VLArchive;
class VLDuplicateAnalysis;
class VLLibrary;
class VLPhoto;
class VLPhotoTransferOperation;

namespace phototransfertest {

// The transfer item's stages by the numbers its panes and the drop factory
// use (the finished stage is 8), written out here rather than taken from the
// item, so that a renumbered stage fails the tests.
namespace TransferStage {
enum : std::int32_t {
    SettingsStage = 0,
    FindingDuplicatesStage = 1,
    ChoosingDuplicatesStage = 2,
    TransferringStage = 3,
    PreviewStage = 4,
    LogStage = 5,
    BackupStage = 6,
    CommitStage = 7,
    FinishedStage = 8,
};
} // namespace TransferStage

// Keeps the lines and cancels the operation at the first line holding the trigger.
class CancellingRecorder : public readertest::LineRecorder
{
public:
    void writeLine(const QString& line, ZRLogLevel level) override;
    QString trigger;
    std::weak_ptr<VLPhotoTransferOperation> operation;
    bool fired = false;
};

// A photo of a seeded library: its file's seed (equal seeds, equal bytes) and
// its keyword names.
struct SeededPhoto
{
    int seed = 0;
    QStringList keywords{};
};

// An iPhoto 8 library "<name>" whose photos are "<name>-P<id>" (ids from 1),
// one original each of 600 bytes that follow the seed alone, all in one event
// "<name> Event", with the library album.
fixtures::LibraryDescription seededLibrary(const QString& name, const std::vector<SeededPhoto>& photos);
fixtures::LibraryDescription seededLibrary(const QString& name, const std::vector<int>& seeds);
// The same as an iPhoto 9 library of that version: photos are versions of
// masters of their own, all in one project "<name> Event".
fixtures::LibraryDescription seededVersion9Library(const QString& name, const std::vector<int>& seeds,
                                                   const QString& version = QStringLiteral("9.4.3"));

// One run of the version form that the installed iPhoto picks: the
// libraries, the options, and what the run left.
struct TransferRun
{
    static constexpr int MarkNone = -1;
    static constexpr int MarkDestination = -2;

    QString installed = QStringLiteral("8.1.2");
    std::vector<fixtures::LibraryDescription> sources{};
    fixtures::LibraryDescription destination{};
    bool combine = false;
    bool specialAlbums = false;
    bool libraryAlbum = false;
    bool addLibraryName = false;
    bool trash = false;
    // The library whose photos a duplicate analysis keeps: a source's index,
    // MarkDestination, or MarkNone for no analysis.
    int mark = MarkNone;
    // Read every snapshot before the run (as the transfer reads them), so
    // that a test may change the libraries' files in between.
    bool readFirst = false;
    std::function<void(TransferRun&)> beforeRun{};

    std::vector<std::shared_ptr<VLLibrary>> sourceLibraries{};
    std::shared_ptr<VLLibrary> destinationLibrary{};
    std::vector<std::shared_ptr<VLArchive>> sourceSnapshots{};
    std::shared_ptr<VLArchive> destinationSnapshot{};
    std::shared_ptr<VLPhotoTransferOperation> task{};
};

class PhotoTransferTest : public readertest::ReaderTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the installed iPhoto by one of that version.
    void installIPhoto(const QString& version);

    // Builds the library in a folder of its own (so one test may build two
    // libraries of one name) and catalogues it.
    std::shared_ptr<VLLibrary> catalogue(const fixtures::LibraryDescription& description);
    // A new transfer snapshot of the library, not read yet.
    std::shared_ptr<VLArchive> unloaded(const std::shared_ptr<VLLibrary>& library);
    // A new transfer snapshot read by the registry's default reader.
    std::shared_ptr<VLArchive> loaded(const std::shared_ptr<VLLibrary>& library);

    // An operation over the snapshots with the in-memory task log.
    std::shared_ptr<VLPhotoTransferOperation> operation(const std::vector<std::shared_ptr<VLArchive>>& sources,
                                                        const std::shared_ptr<VLArchive>& destination,
                                                        const std::shared_ptr<VLDuplicateAnalysis>& analysis = nullptr);
    // The same made by the factory: the form that the version table names
    // for the installed iPhoto (null when it names none).
    std::shared_ptr<VLPhotoTransferOperation> formOperation(
        const std::vector<std::shared_ptr<VLArchive>>& sources, const std::shared_ptr<VLArchive>& destination,
        const std::shared_ptr<VLDuplicateAnalysis>& analysis = nullptr);
    // A new transfer snapshot read as the transfer reads its snapshots
    // (smart-album conditions, places, faces, adjustments, trash as asked).
    std::shared_ptr<VLArchive> loadedForTransfer(const std::shared_ptr<VLLibrary>& library, bool trash = false);
    // Builds, catalogues and (when asked) reads the libraries, then runs the
    // form the installed iPhoto picks with the run's options.
    void perform(TransferRun& run);
    // Runs it to its end on this thread.
    void run(const std::shared_ptr<VLPhotoTransferOperation>& operation);

    // The duplicate finder's analysis of the (loaded) snapshots, each group
    // marked by the rule "library is `markLibrary`, then any one photo";
    // groups are left unmarked when `markLibrary` is null.
    std::shared_ptr<VLDuplicateAnalysis> markedAnalysis(const std::vector<std::shared_ptr<VLArchive>>& snapshots,
                                                        const std::shared_ptr<VLLibrary>& markLibrary);

    // Sets the user default ("preservePhotoName" ...) for the test.
    void setPreserve(const QString& key, bool value);
    // Removes those set so far.
    void resetPreservation();

    // The task log's lines that end with `text` (what follows the time stamp).
    QStringList linesEndingWith(const QString& text) const;

    // The destination's photos made by the run (negative ids), in creation order.
    static std::vector<VLPhoto*> insertedPhotos(VLArchive& destination);
    static QStringList names(const std::vector<VLPhoto*>& photos);

    std::shared_ptr<CancellingRecorder> lines = std::make_shared<CancellingRecorder>();

private:
    std::unique_ptr<standinharness::ApplicationFolder> m_applications;
    // The catalogue as the snapshot model asks it (an album's original library).
    std::shared_ptr<class CataloguedLibraries> m_catalogue;
    QStringList m_setDefaults;
    int m_builtLibraries = 0;
};

} // namespace phototransfertest
