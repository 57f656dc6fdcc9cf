#pragma once

// The host's library database: the open library (StandInLibrary) with its
// contents as last read, and the host objects that stand for its rows, made
// on first use and kept by key. Every change goes to the library as one
// operation, and what it touched is read back at once (the whole library
// when another process changed it meanwhile); a refusal throws ScriptError. While an
// import runs on a worker the library belongs to it: changes are refused
// (scripterror::Busy) and reads answer the contents as they were before.
//
// Threads: the main thread, except the import worker's use of library()
// between beginImport() and endImport().

#include "StandIns/iPhoto/LibraryObject.h"

#include "StandIns/Library/LibraryContents.h"
#include "StandIns/Library/StandInLibrary.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace iphotostandin {

class Album;
class IPEventObjCProxy;
class IPKeyword;
class IPPhotoObjCProxy;
class KeywordManager;

class PhotoLibraryDatabase : public platform::Object
{
    PLATFORM_OBJECT(PhotoLibraryDatabase, platform::Object)
public:
    PhotoLibraryDatabase();
    ~PhotoLibraryDatabase() override;

    // Opens the library at `path` for that version, making an empty one
    // first when nothing is there.
    static std::shared_ptr<PhotoLibraryDatabase> open(const QString& path, const standin::LibraryVersion& version,
                                                      platform::ErrorPtr* error);
    // Takes an open library (tests).
    static std::shared_ptr<PhotoLibraryDatabase> withLibrary(std::unique_ptr<standin::StandInLibrary> library,
                                                             platform::ErrorPtr* error);

    QString libraryPath() const;
    standin::LibraryVersion libraryVersion() const;
    standin::StandInLibrary& library() { return *m_library; }
    const standin::LibraryContents& contents() const { return m_contents; }
    // Reads the whole library again.
    bool reload(platform::ErrorPtr* error);
    // Reads again what changes made through the library touched since the
    // last read (everything when another process changed it).
    bool refresh(platform::ErrorPtr* error);
    // Writes the AlbumData files and closes the library, releasing its lock.
    void close();
    bool isOpen() const { return m_library != nullptr; }

    const standin::ContentsPhoto* photoRecord(standin::Id key) const;
    const standin::ContentsEvent* eventRecord(standin::Id key) const;
    const standin::ContentsAlbum* albumRecord(standin::Id key) const;
    const standin::ContentsKeyword* keywordRecord(standin::Id key) const;

    // Host objects (None when the library has no such row).
    platform::Value photoForKey(std::int64_t key) const;
    platform::Value eventForKey(std::int64_t key) const;
    platform::Value albumForKey(std::int64_t key) const;
    platform::Value keywordForKey(std::int64_t key) const;
    platform::Value keywordWithName(const QString& name) const;
    platform::ValueArray photosForKeys(const std::vector<standin::Id>& keys) const;
    // The photos out of the trash, the events, the albums and the keywords.
    platform::ValueArray photos() const;
    platform::ValueArray allPhotos() const;
    platform::ValueArray events() const;
    platform::ValueArray albums() const;
    platform::ValueArray keywords() const;

    // Changes (each throws ScriptError when refused).
    void changePhoto(standin::Id photo, const standin::PhotoChanges& changes);
    void changeEvent(standin::Id event, const standin::EventChanges& changes);
    void setAlbumComment(standin::Id album, const QString& comment);
    void setAlbumSortOrder(standin::Id album, int order);
    void movePhotosToTrash(const std::vector<standin::Id>& photos);
    void addPhotosToAlbum(standin::Id album, const std::vector<standin::Id>& photos);
    void removePhotosFromAlbum(standin::Id album, const std::vector<standin::Id>& photos);
    void assignKeywords(const std::vector<standin::Id>& keywords, const std::vector<standin::Id>& photos);
    void recordPlaceLookup(standin::Id photo);
    // The keyword of that name, made when missing.
    standin::Id findOrAddKeyword(const QString& name);
    // A new album placed after another at the top level, in one change.
    standin::Id addAlbum(const standin::NewAlbum& album);
    // Puts an album into a folder (0: the top level) at that index of its contents.
    void moveAlbum(standin::Id album, standin::Id folder, int index);
    // Rebuilds the photos' thumbnails or face tiles; each request is kept
    // for tests to look at. With test controls on and the variable
    // VARNEL_STANDIN_REGENERATION_RECORD naming a file, each request is also
    // appended to it as one line "<pid> faceTiles|thumbnails <id> <id>…",
    // written before the rebuild: a test reads the requests of every
    // process it launched, also of one killed or relaunched since.
    void regenerateImages(const std::vector<standin::Id>& photos, standin::RegenerateKind kind);
    struct RegenerationRequest
    {
        standin::RegenerateKind kind;
        std::vector<standin::Id> photos;
    };
    const std::vector<RegenerationRequest>& regenerationRequests() const { return m_regenerationRequests; }
    // Folders opened in the album list, in order (the window's state, for tests).
    void noteFolderExpanded(standin::Id folder) { m_expandedFolders.push_back(folder); }
    const std::vector<standin::Id>& expandedFolders() const { return m_expandedFolders; }

    // The library's keyword manager (the document hands out the same one).
    std::shared_ptr<KeywordManager> keywordManager() const;

    // A command (an Apple event with the host commands it runs) begins and
    // ends: the changes made in between are written in one transaction when
    // the outermost one ends, so that a kill leaves the library as before the
    // command or after it. endCommand() throws ScriptError when that write
    // fails (none of the command's changes were written then).
    void beginCommand();
    void endCommand();

    // Called around each write of the library (test controls).
    void setTransactionHook(std::function<void(const QString& point)> hook) { m_transactionHook = std::move(hook); }
    // A named point of the program's work reached (test controls may stop it there).
    void checkpoint(const QString& point)
    {
        if (m_transactionHook)
            m_transactionHook(point);
    }

    // iPhoto 9's edit of a photo as its version keeps it (throws ScriptError
    // for another library or a photo it does not hold).
    standin::VersionEdit versionEdit(standin::Id photo) const;
    // A new edited image for the photo, or without a file its current one
    // counted as changed now.
    void recordEditedVersion(standin::Id photo, const standin::EditedVersion& edit);
    // The photos handed to an external editor, each with the time from
    // which a change of its file counts (seconds since 2001).
    struct ExternalEdit
    {
        standin::Id photo = 0;
        double since = 0;
    };
    std::vector<ExternalEdit>& externalEdits() { return m_externalEdits; }

    bool isImporting() const { return m_importing; }
    // Writes the changes of the command under way first (throws ScriptError when that fails).
    void beginImport();
    // Reads again what the import added; the import is over.
    void endImport();

private:
    template <typename Change>
    void change(const Change& apply);
    void requireWritable() const;
    void reindex();
    void commitChanges();

    std::unique_ptr<standin::StandInLibrary> m_library;
    standin::LibraryContents m_contents;
    std::unordered_map<standin::Id, std::size_t> m_photoIndex, m_eventIndex, m_albumIndex, m_keywordIndex;
    mutable std::unordered_map<standin::Id, std::shared_ptr<IPPhotoObjCProxy>> m_photos;
    mutable std::unordered_map<standin::Id, std::shared_ptr<IPEventObjCProxy>> m_events;
    mutable std::unordered_map<standin::Id, std::shared_ptr<Album>> m_albums;
    mutable std::unordered_map<standin::Id, std::shared_ptr<IPKeyword>> m_keywords;
    mutable std::shared_ptr<KeywordManager> m_keywordManager;
    std::vector<RegenerationRequest> m_regenerationRequests;
    std::vector<standin::Id> m_expandedFolders;
    std::vector<ExternalEdit> m_externalEdits;
    std::function<void(const QString&)> m_transactionHook;
    bool m_importing = false;
    int m_commandDepth = 0;
    bool m_batchOpen = false;
};

} // namespace iphotostandin
