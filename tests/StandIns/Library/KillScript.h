#pragma once

// A random but reproducible sequence of library operations, the same in the
// child process that is killed while it runs them and in the test that
// replays them to know what each whole prefix leaves. Operations pick their
// objects by position among those made so far, so the sequence depends only
// on the seed and the files offered for import.

#include "StandIns/Library/StandInLibrary.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <random>
#include <vector>

namespace standintest {

class KillScript
{
public:
    KillScript(std::uint64_t seed, QStringList files) : m_random(seed), m_files(std::move(files)) {}

    // Applies operation `step` (steps run in order from 0).
    bool apply(standin::StandInLibrary& library, int step, platform::ErrorPtr* error)
    {
        using namespace standin;
        const int kind = m_photos.empty() ? 0 : static_cast<int>(below(11));
        const auto pick = [&](const std::vector<Id>& ids) { return ids[below(ids.size())]; };
        switch (kind) {
        case 0: {
            ImportRequest request;
            const int count = 1 + static_cast<int>(below(3));
            for (int i = 0; i < count; ++i)
                request.paths << m_files[below(m_files.size())];
            request.eventName = QStringLiteral("E%1").arg(step);
            request.splitByCaptureDay = below(2) == 1;
            const auto result = library.importFiles(request, {}, error);
            if (!result)
                return false;
            for (const ImportedPhoto& photo : result->photos)
                m_photos.push_back(photo.photo);
            m_events.insert(m_events.end(), result->events.begin(), result->events.end());
            return true;
        }
        case 1: {
            const auto keyword = library.findOrAddKeyword(QStringLiteral("K%1").arg(below(4)), error);
            return keyword && library.assignKeywords({*keyword}, {pick(m_photos)}, error);
        }
        case 2: {
            const bool folder = below(3) == 0;
            const AlbumKind kind = folder ? AlbumKind::Folder : AlbumKind::Album;
            // Made last, or placed after another album as the plug-in adds them.
            const auto album = below(2) == 0 || m_albums.empty()
                                   ? library.createAlbum(QStringLiteral("A%1").arg(step), kind, {}, error)
                                   : library.addAlbum({.name = QStringLiteral("A%1").arg(step), .kind = kind, .after = pick(m_albums)}, error);
            if (!album)
                return false;
            (folder ? m_folders : m_albums).push_back(*album);
            return true;
        }
        case 3:
            if (m_albums.empty())
                return library.changePhoto(pick(m_photos), {.rating = static_cast<int>(below(6))}, error);
            return library.addPhotosToAlbum(pick(m_albums), {pick(m_photos), pick(m_photos)}, error);
        case 4:
            return library.changePhoto(pick(m_photos),
                                       {.name = QStringLiteral("N%1").arg(step), .comment = QStringLiteral("C%1").arg(step),
                                        .rating = static_cast<int>(below(6)), .hidden = below(2) == 1,
                                        .flagged = below(2) == 1},
                                       error);
        case 5:
            return library.movePhotosToTrash({pick(m_photos)}, error);
        case 6:
            if (m_albums.empty() || m_folders.empty())
                return library.changePhoto(pick(m_photos), {.flagged = true}, error);
            return library.moveAlbum(pick(m_albums), pick(m_folders), static_cast<int>(below(3)), error);
        case 7:
            return library.changeEvent(pick(m_events), {.name = QStringLiteral("R%1").arg(step)}, error);
        case 8:
            return library.recordEditedVersion(pick(m_photos), {.imagePath = m_files[below(m_files.size())], .editState = 1},
                                               error);
        case 9:
            if (m_albums.empty())
                return library.changePhoto(pick(m_photos), {.hidden = false}, error);
            return library.removeAllPhotosFromAlbum(pick(m_albums), error);
        default:
            if (m_albums.empty())
                return library.findOrAddKeyword(QStringLiteral("Spare"), error).has_value();
            return library.setAlbumAnnotation(pick(m_albums), QStringLiteral("Note %1").arg(step), error);
        }
    }

private:
    std::uint64_t below(std::uint64_t bound) { return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(m_random); }

    std::mt19937_64 m_random;
    QStringList m_files;
    std::vector<standin::Id> m_photos, m_albums, m_folders, m_events;
};

// The changes of one command of the plug-in, made as one batch on a library
// that holds photos: every photo renamed and given a new keyword, and a new
// album holding them all. Leaves the batch open.
inline bool applyBatchOfChanges(standin::StandInLibrary& library, platform::ErrorPtr* error)
{
    using namespace standin;
    const auto contents = library.readContents(error);
    if (!contents || !library.beginChanges(error))
        return false;
    std::vector<Id> photos;
    for (const ContentsPhoto& photo : contents->photos) {
        if (!library.changePhoto(photo.id, {.name = QStringLiteral("Batch %1").arg(photo.id)}, error))
            return false;
        photos.push_back(photo.id);
    }
    const auto keyword = library.findOrAddKeyword(QStringLiteral("Batch"), error);
    const auto album = keyword ? library.createAlbum(QStringLiteral("Batch"), AlbumKind::Album, {}, error) : std::nullopt;
    return album && library.assignKeywords({*keyword}, photos, error) && library.addPhotosToAlbum(*album, photos, error);
}

} // namespace standintest
