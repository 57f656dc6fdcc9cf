// The commit driver: a program of its own that commits one described change
// into a catalogued library through Varnel's real classes (the catalogue,
// the reader of the library's format, the commit of the version table's
// form, iPhoto's scripting proxies, the plug-in and the iPhoto stand-in),
// and says where it is on stdout, one line per marker, so that a test can
// kill it, or iPhoto, at a chosen point (VLCommitKillPointTests.cpp).
//
// It runs in the environment the test gives it: the session bus, HOME and
// the XDG folders, the installed iPhoto stand-in (VARNEL_APPLICATION_PATH),
// the library built and made iPhoto's current one. Variables:
//   VARNEL_COMMIT_DRIVER_VERSION  the installed iPhoto's version ("8.1.2", "9.4.3")
//   VARNEL_COMMIT_DRIVER_LIBRARY  the library to change, iPhoto's current one
//   VARNEL_COMMIT_DRIVER_SOURCE   a library to copy faces (and from iPhoto 9
//                                 on, photos with edits) from: iPhoto 8's
//                                 or iPhoto 9.3's with the group photo
//   VARNEL_COMMIT_DRIVER_DROPS    a folder for the new photos' files
//   VARNEL_COMMIT_DRIVER_STOP     a marker: printed as "@stopped <marker>",
//                                 then the driver waits for a line on stdin
//
// Lines ("@" first, flushed each): the markers of KillDriverSupport.h, and
//   "@folder <path>"             a scratch folder of the driver's own (two)
//   "@done ok" / "@done error <description>"
//
// The change (a few items per step): a new keyword "Sea"; a new folder
// "Places" holding a new album "Coasts"; a new event "Harbour Days" with the
// new places Brest and Quay and new photos Quay 1 (rated, commented,
// located, "Sea"), Quay 2 ("Sea"), Quay 3 (its current file an edited
// version), Group copied from the source with its faces, and from iPhoto 9
// on Dunes, Lighthouse and Turned copied from the 9.3 source with their
// adjustments; photo 1 renamed and rated, photo 2 redated, flagged and given
// "Sea", photo 3 hidden, photo 4 into the trash; Trips reordered to 3, 1, 2
// with Quay 1 added; Coasts holding Quay 2, Quay 1 and photo 2.

#include "Varnel/Commit/CommitEndToEndTestSupport.h"
#include "Varnel/Commit/KillDriverSupport.h"
#include "Varnel/Commit/Version9EditsSupport.h"
#include "Varnel/Faces/FacesTestSupport.h"

#include <cstdio>
#include <string>

namespace commitdriver {

using namespace killdriver;
using namespace endtoendtest;
using platform::ErrorPtr;
using platform::Value;

QString variable(const char* name)
{
    return qEnvironmentVariable(name);
}

// The attributes whose preserve default the user has on.
const char* const PreservedKeys[] = {"Name", "Comment", "Rating", "Date", "Hidden", "Flagged", "Keywords"};

// The end-to-end tests' snapshot helpers, used outside a test.
class Driver : public EndToEndTest
{
public:
    Driver()
        : m_version(variable("VARNEL_COMMIT_DRIVER_VERSION")), m_libraryPath(variable("VARNEL_COMMIT_DRIVER_LIBRARY")),
          m_sourcePath(variable("VARNEL_COMMIT_DRIVER_SOURCE")), m_drops(variable("VARNEL_COMMIT_DRIVER_DROPS")),
          m_markers(variable("VARNEL_COMMIT_DRIVER_STOP"))
    {
    }

    void TestBody() override {}

    // 0 when the commit ended without error, 1 when it could not start, 2
    // when it ended with an error.
    int drive()
    {
        Markers::say(QStringLiteral("@folder ") + folder.path());
        if (!setUp())
            return finish(QStringLiteral("error the driver could not start"), 1);
        m_markers.mark(QStringLiteral("driver"), QStringLiteral("catalogued"));
        const auto archive = readLibrary();
        if (!archive)
            return finish(QStringLiteral("error the library did not read"), 1);
        m_markers.mark(QStringLiteral("driver"), QStringLiteral("read"));
        if (!change(*archive))
            return finish(QStringLiteral("error the change could not be made"), 1);
        m_markers.mark(QStringLiteral("driver"), QStringLiteral("changed"));

        const auto commit = isIPhoto8(m_version)
            ? std::static_pointer_cast<VLCommitChangesOperation>(
                  std::make_shared<MarkedCommit<VLCommitChangesVersion8Operation>>(archive, m_markers))
            : std::static_pointer_cast<VLCommitChangesOperation>(
                  std::make_shared<MarkedCommit<VLCommitChangesVersion9Operation>>(archive, m_markers));
        commit->setCopyFaces(true);
        commit->setCopyPlaces(true);
        if (const auto context = archive->managedObjectContext()) {
            context->processPendingChanges();
            pumpMainQueue();
            context->releaseFromThread();
        }
        auto capture = std::make_shared<MarkingCapture>(m_markers);
        commit->setLogger(vloperationtest::capturingLogger(capture));
        commit->startInBackground();
        if (!platform::runMainLoopUntil([&] { return commit->isFinished(); }, std::chrono::minutes(10)))
            return finish(QStringLiteral("error the commit did not end"), 2);
        m_markers.mark(QStringLiteral("driver"), QStringLiteral("committed"));
        if (const ErrorPtr error = commit->operationError())
            return finish(QStringLiteral("error ") + error->localizedDescription(), 2);
        return finish(QStringLiteral("ok"), 0);
    }

private:
    int finish(const QString& how, int status)
    {
        Markers::say(QStringLiteral("@done ") + QString(how).replace(u'\n', u' '));
        return status;
    }

    // What the commit tests' set-up does, in the environment given: the
    // program's bundle with the loader and plug-in, the scripting and
    // snapshot models, the user's defaults, and the catalogue with the
    // library (iPhoto's current one) and the source.
    bool setUp()
    {
        if (m_version.isEmpty() || !QFileInfo::exists(m_libraryPath) || !QFileInfo::exists(m_sourcePath) || m_drops.isEmpty())
            return false;
        QStringList preserved;
        for (const char* key : PreservedKeys)
            preserved << QString::fromLatin1(key);
        manager = setUpProgram(QStringLiteral("com.quillfen.VarnelCommitDriver"), preserved, {}, program, m_libraryPath);
        if (!manager)
            return false;
        alpha = manager->activeLibrary();
        alphaPath = m_libraryPath;
        ErrorPtr error;
        m_source = manager->libraryWithPath(m_sourcePath, true, false, &error);
        return m_source != nullptr;
    }

    std::shared_ptr<VLArchive> readWithReader(const std::shared_ptr<VLLibrary>& library, bool adjustments)
    {
        auto archive = std::make_shared<VLArchive>(library);
        archive->setUseSQLiteStore(true);
        std::shared_ptr<VLArchiveLoadOperation> reader;
        if (isIPhoto8(m_version)) {
            auto eight = std::make_shared<VLSQLiteLoadOperation>();
            eight->setLoadAllDetectedFaceAttributes(true);
            reader = eight;
        } else {
            auto nine = std::make_shared<VLRedRockLoadOperation>();
            nine->setLoadAllDetectedFaceAttributes(true);
            nine->setLoadImageAdjustments(adjustments);
            reader = nine;
        }
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        if (reader->operationError() || !archive->photos())
            return nullptr;
        return archive;
    }

    std::shared_ptr<VLArchive> readLibrary()
    {
        // The source in iPhoto 9's format when the destination is.
        m_sourceSnapshot = readWithReader(m_source, true);
        return m_sourceSnapshot ? readWithReader(alpha, false) : nullptr;
    }

    // A new photo as a transfer inserts it, its files in the drop folder.
    VLPhoto* arriving(VLArchive& archive, const QString& name, int minute, const QString& edited = {})
    {
        platform::ManagedObjectContext* context = archive.managedObjectContext().get();
        const platform::Date date = fixtures::utcDate(2013, 6, 1, 10, minute);
        const auto drop = [&](const QString& fileName) {
            const QString path = m_drops + QLatin1Char('/') + fileName;
            testsupport::writeFile(path, fixtures::fileContentBytes({.kind = fixtures::ContentKind::Jpeg, .exifDate = date,
                                                                     .seed = ++m_seed},
                                                                    QString::number(m_seed)));
            return path;
        };
        VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
        photo->setIdValue(archive.createTemporaryObjectID());
        photo->setName(name);
        photo->setDate(date);
        photo->setShowInLibraryValue(true);
        photo->setVisibleValue(true);
        photo->setEditStateValue(4);
        const QString fileName = QString(name).remove(u' ') + QStringLiteral(".jpg");
        VLImageFile* original = VLImageFile::insertInManagedObjectContext(context);
        original->setPath(drop(fileName));
        photo->setOriginalImage(original);
        VLImageFile* image = VLImageFile::insertInManagedObjectContext(context);
        image->setPath(edited.isEmpty() ? original->path() : drop(edited));
        photo->setImage(image);
        return photo;
    }

    bool change(VLArchive& archive)
    {
        QDir().mkpath(m_drops);
        archive.setObjectCachingEnabled(false);
        VLKeyword* sea = addKeyword(archive, QStringLiteral("Sea"));

        VLPhoto* q1 = arriving(archive, QStringLiteral("Quay 1"), 1);
        q1->setRatingValue(3);
        q1->setComment(QStringLiteral("First light"));
        q1->setLatitude(48.383f);
        q1->setLongitude(-4.495f);
        q1->addKeywordsObject(sea);
        VLPhoto* q2 = arriving(archive, QStringLiteral("Quay 2"), 2);
        q2->addKeywordsObject(sea);
        VLPhoto* q3 = arriving(archive, QStringLiteral("Quay 3"), 3, QStringLiteral("Quay3-edited.jpg"));
        q3->setEditStateValue(1);
        q3->setEditListData(QByteArray("crop 0.1 0.1 0.8 0.8"));
        std::vector<VLPhoto*> photos{q1, q2, q3};

        VLPhoto* sourceGroup = m_sourceSnapshot->photoWithID(facestest::GroupPhoto);
        if (!sourceGroup)
            return false;
        VLPhoto* group = arriving(archive, QStringLiteral("Group"), 4);
        group->setOriginalLibraryPath(m_source->path());
        group->setOriginalID(sourceGroup->id());
        std::map<QString, VLNamedFace*> named;
        for (VLNamedFace* face : archive.namedFaces().value_or(std::vector<VLNamedFace*>{}))
            named[face->name()] = face;
        snapshotfaces::copyFaces(archive, *sourceGroup, group, named);
        photos.push_back(group);
        if (!isIPhoto8(m_version)) {
            int minute = 4;
            for (const fixtures::Id id : {version9edits::DunesID, version9edits::LighthouseID, version9edits::TurnedID}) {
                VLPhoto* source = m_sourceSnapshot->photoWithID(id);
                if (!source)
                    return false;
                VLPhoto* photo = arriving(archive, source->name(), ++minute);
                photo->setOriginalLibraryPath(m_source->path());
                photo->setOriginalID(source->id());
                version9edits::copyEdits(*source, *photo);
                photos.push_back(photo);
            }
        }
        VLPlace* brest = newPlace(archive, QStringLiteral("Brest"), 16, false, nullptr, 48.39f, -4.49f);
        VLPlace* quay = newPlace(archive, QStringLiteral("Quay"), 45, true, brest, 48.383f, -4.495f);
        newEvent(archive,
                 {.name = QStringLiteral("Harbour Days"), .comment = QStringLiteral("Boats and gulls"),
                  .date = fixtures::utcDate(2013, 6, 1, 8)},
                 photos, {brest, quay});

        VLAlbum* places = newAlbum(archive, fourCC("fldr"), QStringLiteral("Places"), nullptr);
        VLAlbum* coasts = newAlbum(archive, fourCC("albm"), QStringLiteral("Coasts"), places);

        VLPhoto* one = archive.photoWithID(1);
        VLPhoto* two = archive.photoWithID(2);
        VLPhoto* three = archive.photoWithID(3);
        VLPhoto* four = archive.photoWithID(4);
        VLAlbum* trips = archive.albumWithID(commitphotostest::TripsID);
        if (!one || !two || !three || !four || !trips || !archive.flaggedAlbum() || !archive.trashAlbum())
            return false;
        setPhotos(coasts, {q2, q1, two});
        setPhotos(trips, {three, one, two, q1});
        one->setName(QStringLiteral("Renamed"));
        one->setRatingValue(4);
        two->setDate(fixtures::utcDate(2012, 5, 13, 12));
        two->setFlaggedValue(true);
        two->addKeywordsObject(sea);
        appendPhotos(archive.flaggedAlbum(), {2});
        three->setHiddenValue(true);
        appendPhotos(archive.trashAlbum(), {4});
        archive.setObjectCachingEnabled(true);
        return true;
    }

    const QString m_version, m_libraryPath, m_sourcePath, m_drops;
    Markers m_markers;
    std::shared_ptr<VLLibrary> m_source;
    std::shared_ptr<VLArchive> m_sourceSnapshot;
    int m_seed = 100;
};

} // namespace commitdriver

int main(int argc, char** argv)
{
    return killdriver::runDriverProgram(argc, argv, "VarnelCommitDriver", [] { return commitdriver::Driver().drive(); });
}
