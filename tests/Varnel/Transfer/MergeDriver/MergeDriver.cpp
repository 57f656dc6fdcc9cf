// The merge driver: a program of its own that merges catalogued libraries
// into iPhoto's current library as the user does it, through the merge task
// item (duplicates eliminated, albums combined, a library album per source,
// the preview, the backup, then the commit of the version table's form into
// the iPhoto stand-in with the real loader and plug-in), and says where the
// commit is on stdout, one line per marker, so that a test can kill it, or
// iPhoto, at a chosen point (VLMergeListItemKillPointTests.cpp).
//
// It runs in the environment the test gives it: the session bus, HOME and
// the XDG folders, the installed iPhoto stand-in, the destination built and
// made iPhoto's current library. Variables:
//   VARNEL_MERGE_DRIVER_LIBRARY  the destination, iPhoto's current library
//   VARNEL_MERGE_DRIVER_SOURCES  the source libraries' paths, one a line, in order
//   VARNEL_MERGE_DRIVER_BACKUP   where the merge backs the destination up
//   VARNEL_MERGE_DRIVER_STOP     a marker: printed as "@stopped <marker>",
//                                then the driver waits for a line on stdin
//
// Lines ("@" first, flushed each): the markers of KillDriverSupport.h (the
// preview and the backup fall in the phase "driver"), "@folder <path>" for
// the program's bundle folder, and "@done ok" (the merge's completion
// message) or "@done error <description>".

#include "Varnel/Commit/CommitEndToEndTestSupport.h"
#include "Varnel/Commit/KillDriverSupport.h"

#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"
#include "Varnel/Source/Transfer/VLPhotoTransferItemFactory.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Desktop/DesktopNotifier.h"

#include <chrono>

namespace mergedriver {

using namespace killdriver;
using platform::ErrorPtr;

constexpr auto Patience = std::chrono::minutes(10);

class SilentNotices : public platform::DesktopNotifier
{
public:
    void post(const platform::DesktopNotice&) override {}
};

// The library list: keeps what the item shows and dismisses it.
class Messages : public VLListItemDelegate
{
public:
    std::vector<ErrorPtr> shown;
    void displayError(const ErrorPtr& error, const std::shared_ptr<VLListItem>&,
                      const VLErrorCompletionHandler& completionHandler) override
    {
        shown.push_back(error);
        if (completionHandler)
            completionHandler(error);
    }
};

// A merge whose commit marks its steps, sub-operations and events.
class MarkedMerge : public VLMergeListItem
{
public:
    explicit MarkedMerge(Markers& markers) : m_markers(markers) {}
    static std::shared_ptr<MarkedMerge> make(Markers& markers)
    {
        auto item = std::make_shared<MarkedMerge>(markers);
        item->initializeMergeItem();
        return item;
    }

protected:
    std::shared_ptr<VLCommitChangesOperation> createCommitChangesOperation() override
    {
        return std::make_shared<MarkedCommit<VLCommitChangesVersion9Operation>>(destinationArchive(), m_markers);
    }

private:
    Markers& m_markers;
};

int finish(const QString& how, int status)
{
    Markers::say(QStringLiteral("@done ") + QString(how).replace(u'\n', u' '));
    return status;
}

int drive()
{
    const QString libraryPath = qEnvironmentVariable("VARNEL_MERGE_DRIVER_LIBRARY");
    const QStringList sourcePaths = qEnvironmentVariable("VARNEL_MERGE_DRIVER_SOURCES").split(u'\n', Qt::SkipEmptyParts);
    const QString backupPath = qEnvironmentVariable("VARNEL_MERGE_DRIVER_BACKUP");
    Markers markers(qEnvironmentVariable("VARNEL_MERGE_DRIVER_STOP"));
    if (!QFileInfo::exists(libraryPath) || sourcePaths.isEmpty() || backupPath.isEmpty())
        return finish(QStringLiteral("error the driver was not told what to merge"), 1);

    std::unique_ptr<varneltestbundle::VarnelTestBundle> program;
    // The application's defaults and the transfer's classes, read from the
    // program's folder before its bundle takes the main bundle's place.
    const auto beforeBundle = [] {
        registerDuplicateClasses();
        ErrorPtr error;
        if (!platform::UserDefaults::standardUserDefaults()->registerDefaultsFromBundle(*platform::Bundle::main(), &error))
            return false;
        platform::DesktopNotifier::setShared(std::make_shared<SilentNotices>());
        VLPhotoTransferStartUp();
        return true;
    };
    const auto manager = setUpProgram(QStringLiteral("com.quillfen.VarnelMergeDriver"), endtoendtest::AllPreservedKeys,
                                      beforeBundle, program, libraryPath);
    if (!manager)
        return finish(QStringLiteral("error the driver could not start"), 1);
    std::vector<std::shared_ptr<VLLibrary>> sources;
    for (const QString& path : sourcePaths) {
        ErrorPtr error;
        const auto library = manager->libraryWithPath(path, true, false, &error);
        if (!library)
            return finish(QStringLiteral("error the source %1 was not catalogued").arg(path), 1);
        sources.push_back(library);
    }
    markers.mark(QStringLiteral("driver"), QStringLiteral("catalogued"));

    const auto messages = std::make_shared<Messages>();
    const auto item = MarkedMerge::make(markers);
    item->setDelegate(messages);
    item->setLibraryManager(manager);
    item->setSourceLibraries(sources);
    item->setDestinationLibrary(manager->activeLibrary());
    item->setEliminateDuplicates(true);
    item->setCombineAlbumContents(true);
    item->setCopyLibraryAlbum(true);
    item->setShowPreview(true);
    if (const ErrorPtr error = item->beginTransfer())
        return finish(QStringLiteral("error ") + error->localizedDescription(), 1);
    item->logger()->addWriter(std::make_shared<MarkingCapture>(markers));
    (void)platform::runMainLoopUntil(
        [&] { return item->currentStage() == 4 || item->listItemState() == 2 || !messages->shown.empty(); }, Patience);
    if (item->currentStage() != 4)
        return finish(QStringLiteral("error no preview (stage %1, %2 messages)").arg(item->currentStage()).arg(messages->shown.size()), 1);
    markers.mark(QStringLiteral("driver"), QStringLiteral("previewed"));

    item->setBackupLibraryPath(backupPath);
    (void)item->startLibraryBackup();
    if (!platform::runMainLoopUntil([&] { return item->currentStage() == 8 && !item->operation(); }, Patience))
        return finish(QStringLiteral("error the merge did not end"), 2);
    markers.mark(QStringLiteral("driver"), QStringLiteral("committed"));
    // The completion message (code 0) alone.
    for (const ErrorPtr& shown : messages->shown)
        if (shown->code() != 0)
            return finish(QStringLiteral("error %1 %2").arg(shown->code()).arg(shown->localizedDescription()), 2);
    return messages->shown.empty() ? finish(QStringLiteral("error no completion message"), 2) : finish(QStringLiteral("ok"), 0);
}

} // namespace mergedriver

int main(int argc, char** argv)
{
    return killdriver::runDriverProgram(argc, argv, "VarnelMergeDriver", [] { return mergedriver::drive(); });
}
