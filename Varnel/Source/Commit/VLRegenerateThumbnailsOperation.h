#pragma once

// Asks iPhoto to rebuild the thumbnails or the face tiles of a set of photos
// through the plug-in's 'Varn'/'RGFC' event, ten photos to an event ('TTYP'
// true for thumbnails, false for face tiles).
//
// The run (performOperationWithError(), on the task's thread):
//   1. the library is opened in iPhoto and the plug-in awaited (nothing when
//      iPhoto has it open already); a failure ends the run;
//   2. the photos' specifiers: those of the given photos' proxies, or, with
//      no list, every photo of iPhoto's library (the one just opened);
//   3. "Updating thumbnails…" or "Regenerating face thumbnails…" to the log;
//   4. batches of ten: each is sent, its error logged and the batch not sent
//      again; the percent complete rises by its share of all photos; then
//        - iPhoto gone (it crashed during the batch): "iPhoto was quit or
//          crashed while updating thumbnails, relaunching…", the library
//          opened again, the count of photos sent since the opening restarts;
//        - a relaunch interval the count has reached: iPhoto quit and the
//          library opened again, the count restarts. The count is tested
//          after whole batches only, so an interval of 15 relaunches after 20;
//      a failed (re)opening, a user cancellation, or a batch's error while
//      the task has no log, ends the run;
//   5. the last, partial batch is sent the same way; it does not move the
//      percent complete.
// iPhoto is left running with the library open.
//
// The given photos belong to a snapshot that must outlive the run. Made,
// configured (regenFullThumbs(), relaunchInterval()) and run once. Holds
// the operation lock, or runs inside the chain of the commit that holds it.
// Held as std::shared_ptr (make_shared).

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "EventGlue/AUObjectSpecifier.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class VLLibrary;
class VLPhoto;

class VLRegenerateThumbnailsOperation : public VLOperation
{
    PLATFORM_OBJECT(VLRegenerateThumbnailsOperation, VLOperation)

public:
    // Photos to an event.
    static constexpr std::size_t BatchSize = 10;

    // The library and the photos (none: every photo of the library; a photo
    // given twice counts once). Title "Regenerate face thumbnails" in both
    // modes; percent complete known and 0.
    VLRegenerateThumbnailsOperation(std::shared_ptr<VLLibrary> library, std::optional<std::vector<VLPhoto*>> photoList);
    ~VLRegenerateThumbnailsOperation() override;

    // ---- settings (before the run)

    const std::optional<std::vector<VLPhoto*>>& photoList() const { return m_photoList; }
    void setPhotoList(std::optional<std::vector<VLPhoto*>> photoList);
    // Thumbnails when set, face tiles when not (the default).
    bool regenFullThumbs() const { return m_regenFullThumbs.load(); }
    void setRegenFullThumbs(bool regenFullThumbs) { m_regenFullThumbs = regenFullThumbs; }
    std::shared_ptr<VLLibrary> targetLibrary() const { return m_targetLibrary; }
    // Photos sent after which iPhoto is quit and opened again; 0, never (the default).
    std::uint64_t relaunchInterval() const { return m_relaunchInterval.load(); }
    void setRelaunchInterval(std::uint64_t relaunchInterval) { m_relaunchInterval = relaunchInterval; }

    // ---- steps

    // One batch: the library opened with the plug-in awaited (its error, and
    // nothing sent, when that fails), then one 'RGFC' for the photos; the
    // error of the send or of the reply.
    platform::ErrorPtr regenThumbnailsWithSpecifierList(const std::vector<AUObjectSpecifierPtr>& specifiers);
    // The specifiers of every photo iPhoto has, asked of iPhoto at once.
    std::vector<AUObjectSpecifierPtr> fetchAllPhotoSpecifiersWithError(platform::ErrorPtr* error);

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    // The open with the plug-in awaited, of the target library.
    platform::ErrorPtr openTargetLibrary();
    // The specifiers of the given photos' proxies, each photo once.
    std::vector<AUObjectSpecifierPtr> listedPhotoSpecifiers() const;
    QString progressText() const;

    const std::shared_ptr<VLLibrary> m_targetLibrary;
    std::optional<std::vector<VLPhoto*>> m_photoList;
    std::atomic<bool> m_regenFullThumbs{false};
    std::atomic<std::uint64_t> m_relaunchInterval{0};
};
