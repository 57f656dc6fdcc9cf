#pragma once

// A reader of the tests that reads no library format: each hook records its
// call and then does what the script says (succeed, fail with error 4242
// naming the hook, throw, or cancel the read), after making the objects the
// script asks for through the reader's own maps and flush calls.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class VLPhoto;

namespace readertest {

class ScriptedReader : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT(ScriptedReader, VLArchiveLoadOperation)

public:
    enum class Outcome { Succeed, Fail, Throw, Cancel };
    static constexpr std::int64_t FailureCode = 4242;

    struct Script {
        // By hook name ("loadKeywords", "archiveWillLoad", ...); Succeed when absent.
        std::map<QString, Outcome> outcomes;
        // A failure of this code instead of 4242 (the cached store's refusals).
        std::int64_t failureCode = FailureCode;
        QString failureText;
        int keywordCount = 0;
        int photoCount = 0;
        int eventCount = 0;
        // Cancels the read's root task after this photo (1-based) and then
        // checks for cancellation, as the photo toolkit does per photo.
        int cancelAfterPhoto = 0;
        std::optional<std::uint64_t> photoFlushBatchSize;
        // Set in archiveWillLoad.
        QString versionNumber;
        // Set before the read when not 0.
        std::int32_t loadMode = 0;
        // Runs before photo i is handled (1-based), after the flush check.
        std::function<void(ScriptedReader& reader, int photo)> beforePhoto;
        // Runs in loadAlbums, to fill the snapshot as a test needs.
        std::function<void(ScriptedReader& reader)> fill;
    };

    ScriptedReader() = default;
    static std::shared_ptr<ScriptedReader> make(Script script);

    std::shared_ptr<VLArchiveLoadOperation> copyWithZone() const override;

    const Script& script() const { return m_script; }
    Script& script() { return m_script; }
    QStringList calls() const { return m_calls; }
    // The photo objects made, by 1-based number (valid while the reader lives).
    VLPhoto* madePhoto(int number) const;

    platform::ErrorPtr archiveWillLoad() override;
    platform::ErrorPtr loadKeywords() override;
    platform::ErrorPtr loadNamedFaces() override;
    platform::ErrorPtr loadPlaces() override;
    platform::ErrorPtr loadUserPlaces() override;
    platform::ErrorPtr loadPhotos() override;
    platform::ErrorPtr loadEvents() override;
    platform::ErrorPtr loadAlbums() override;
    platform::ErrorPtr archiveDidLoad() override;
    void createAlbumGroups() override;
    void removeUnusedObjectsForEntityName(const QString& entityName) override;
    void createPlaceHierarchy() override;
    void addEventsToAlbumGroup() override;
    void createAlbumHierarchy() override;
    void refreshSmartAlbums() override;
    void cleanupAfterCaughtException() override;

private:
    platform::ErrorPtr hook(const QString& name);

    Script m_script;
    QStringList m_calls;
    std::map<int, VLPhoto*> m_photos;
};

// The hooks of a full read, in order.
QStringList fullReadCalls();

} // namespace readertest
