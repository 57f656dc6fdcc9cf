#pragma once

// What the end-to-end commit tests of both library formats share: the
// library as a change was made to leave it (photos known by label, events,
// albums, keywords, named faces), the change made in a snapshot as a
// transfer and the duplicate actions make it (new photos from files in a
// drop folder, keywords, events, places, albums), and the library read back
// by a reader into sorted lines of text, one per object, beside the lines of
// what was wanted, so that a failure shows the lines that differ.
//
// Which fields a reader's lines hold is the test's choice (`Carried`): each
// file of a library carries some fields and not others.

#include "VLCommitPhotosTestSupport.h"

#include "Varnel/Commit/KillTestSupport.h"
#include "Varnel/Commit/SnapshotFaceCopy.h"

#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include "SharedParts/CoreData/ZRManagedObjectAdditions.h"

#include "tests/fixtures/ImageFileWriter.h"

#include <QtCore/QFile>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

namespace endtoendtest {

using namespace commitphotostest;
using platform::Value;

// What a photo of the library is to read back as.
struct WantedPhoto
{
    QString name{};
    platform::Date date{};
    int rating = 0;
    QString comment{};
    QString event{};
    QStringList keywords{};
    QStringList faces{};
    std::optional<float> latitude{}, longitude{};
    QString master{};         // file name of the original
    bool hidden = false;
    bool trashed = false;
    int editState = 0;        // as the library keeps it; 0 when never edited
    QByteArray editedImage{};  // the current image's bytes, when edited
};

struct WantedEvent
{
    QString name{};
    QString comment{};
    std::optional<platform::Date> date{};
    QStringList photos{};  // photo labels; empty: not compared
    QStringList places{};  // place lines, sorted
};

struct WantedAlbum
{
    QString name{};
    platform::FourCharCode type{};
    QString parent{};  // folder name, "-" at top level
    QString comment{};
    std::optional<QStringList> photos{};  // photo labels in order; none: not compared
};

struct WantedFace
{
    QString name{}, fullName{}, email{};
};

// The library as the snapshot was made to leave it. Photos are known by
// label; `ids` gives each its id in the library once it has one.
struct Wanted
{
    std::map<QString, WantedPhoto> photos{};
    std::map<QString, std::int64_t> ids{};
    std::vector<WantedEvent> events{};
    std::vector<WantedAlbum> albums{};
    QStringList keywords{};
    std::vector<WantedFace> namedFaces{};
};

// The library's database reader, or its AlbumData.xml.
enum class Reader { Database, AlbumData };

// The fields a reader's lines hold beyond those every reader carries
// (photos' names, dates, ratings, comments, events, faces, locations and
// masters; events' names, comments, dates and photos; albums' names, kinds,
// folders and photo order; the named faces' names).
struct Carried
{
    bool hidden = false;        // photos hidden
    bool trashed = false;       // photos in the trash, and the trash album
    bool editState = false;     // photos' edit states
    bool keywords = false;      // photos' keywords and the library's
    bool eventPlaces = false;   // events' places
    bool eventComments = true;
    bool albumComments = false;
    bool computedAlbums = true;  // smart albums and the flagged album
    bool albumOrder = true;      // the albums' photos in order; else as a set
    bool faces = true;           // photos' faces and the named faces
    bool faceDetails = false;   // named faces' full names and addresses
};

inline QString dateText(const std::optional<platform::Date>& date)
{
    return date ? QString::number(date->timeIntervalSinceReferenceDate(), 'f', 0) : QStringLiteral("-");
}

inline QString locationText(std::optional<float> latitude, std::optional<float> longitude)
{
    const auto one = [](std::optional<float> value) {
        return value && *value != VLPhotoNoLocation ? QString::number(double(*value), 'f', 3) : QStringLiteral("-");
    };
    return one(latitude) + QLatin1Char(',') + one(longitude);
}

inline QString sortedJoin(QStringList list)
{
    list.sort();
    return list.join(u',');
}

inline QString photoLine(const WantedPhoto& photo, const Carried& carried)
{
    QStringList fields{
        QStringLiteral("name=") + photo.name,
        QStringLiteral("date=") + dateText(photo.date),
        QStringLiteral("rating=") + QString::number(photo.rating),
        QStringLiteral("comment=") + photo.comment,
        QStringLiteral("event=") + photo.event,
        QStringLiteral("location=") + locationText(photo.latitude, photo.longitude),
        QStringLiteral("master=") + photo.master,
    };
    if (carried.faces)
        fields << QStringLiteral("faces=") + sortedJoin(photo.faces);
    if (carried.keywords)
        fields << QStringLiteral("keywords=") + sortedJoin(photo.keywords);
    if (carried.hidden)
        fields << QStringLiteral("hidden=") + (photo.hidden ? QStringLiteral("yes") : QStringLiteral("no"));
    if (carried.editState)
        fields << QStringLiteral("editState=") + QString::number(photo.editState);
    if (!photo.editedImage.isEmpty())
        fields << QStringLiteral("edited image=") + QString::fromLatin1(photo.editedImage.toHex().left(16)) + QStringLiteral("…");
    if (carried.trashed && photo.trashed)
        fields << QStringLiteral("trashed");
    return fields.join(QStringLiteral(" | "));
}

// An event's photos as a set: iPhoto orders them itself as it imports.
inline QString eventLine(const WantedEvent& event, const Carried& carried)
{
    QStringList fields{event.name, QStringLiteral("date=") + dateText(event.date), QStringLiteral("photos=") + sortedJoin(event.photos)};
    if (carried.eventComments)
        fields << QStringLiteral("comment=") + event.comment;
    if (carried.eventPlaces) {
        QStringList places = event.places;
        places.sort();
        fields << QStringLiteral("places=") + places.join(QStringLiteral("; "));
    }
    return fields.join(QStringLiteral(" | "));
}

inline QString albumLine(const WantedAlbum& album, const Carried& carried)
{
    QStringList fields{album.name, QStringLiteral("type=") + album.type.toString(), QStringLiteral("in=") + album.parent};
    if (album.photos)
        fields << QStringLiteral("photos=") + (carried.albumOrder ? album.photos->join(u',') : sortedJoin(*album.photos));
    if (carried.albumComments)
        fields << QStringLiteral("comment=") + album.comment;
    return fields.join(QStringLiteral(" | "));
}

inline QString faceLine(const WantedFace& face, const Carried& carried)
{
    if (!carried.faceDetails)
        return face.name;
    return QStringList{face.name, face.fullName, face.email}.join(QStringLiteral(" | "));
}

// The names of the named faces a photo shows, as the agreement of the
// readers compares them: detected faces with a named face, and the photo's
// facesString.
inline QStringList faceNames(VLPhoto& photo)
{
    QStringList names;
    for (VLDetectedFace* face : photo.faces())
        if (const VLNamedFace* named = face->namedFace(); named && !named->name().isEmpty())
            names << named->name();
    const QString facesString = photo.valueForKey(QStringLiteral("facesString")).toString();
    if (!facesString.isEmpty())
        names << facesString.split(QStringLiteral(", "));
    names.removeDuplicates();
    return names;
}

inline QString placeLine(VLPlace& place)
{
    const VLPlaceName* name = place.defaultName();
    const VLPlace* parent = place.parent();
    const VLPlaceName* parentName = parent ? parent->defaultName() : nullptr;
    return QStringLiteral("%1 type %2%3 in %4")
        .arg(name ? name->string() : QStringLiteral("?"))
        .arg(place.typeValue())
        .arg(place.userDefinedValue() ? QStringLiteral(" user") : QString())
        .arg(parentName ? parentName->string() : QStringLiteral("-"));
}

// The library as a reader gave it, and as it was wanted, in the same lines.
struct Tables
{
    QStringList photos, events, albums, keywords, namedFaces;
};

inline std::string text(const QStringList& lines)
{
    return lines.join(u'\n').toStdString();
}

inline void sortAll(Tables& tables)
{
    for (QStringList* table : {&tables.photos, &tables.events, &tables.albums, &tables.keywords, &tables.namedFaces})
        table->sort();
}

// The albums the lines compare: regular albums, folders, smart albums, the
// flagged album, and the trash where the reader carries it.
inline bool comparedAlbumType(platform::FourCharCode type, const Carried& carried)
{
    return type == fourCC("albm") || type == fourCC("fldr")
        || ((type == fourCC("smrt") || type == fourCC("flag")) && carried.computedAlbums)
        || (type == fourCC("tral") && carried.trashed);
}

// The library as it was wanted, in the reader's lines.
inline Tables tablesWanted(const Wanted& wanted, const Carried& carried)
{
    Tables tables;
    for (const auto& [label, photo] : wanted.photos)
        tables.photos << label + QStringLiteral(" | ") + photoLine(photo, carried);
    for (const WantedEvent& event : wanted.events)
        tables.events << eventLine(event, carried);
    for (const WantedAlbum& album : wanted.albums)
        if (comparedAlbumType(album.type, carried))
            tables.albums << albumLine(album, carried);
    if (carried.keywords)
        tables.keywords = wanted.keywords;
    if (carried.faces)
        for (const WantedFace& face : wanted.namedFaces)
            tables.namedFaces << faceLine(face, carried);
    sortAll(tables);
    return tables;
}

// A commit test whose change is built in a snapshot of Alpha and read back
// by both readers of its format.
class EndToEndTest : public CommitPhotosTest
{
protected:
    // ---- changing the snapshot as the program does

    // A new picture of that name in the drop folder; its bytes.
    QByteArray dropFile(const QString& fileName, const platform::Date& date)
    {
        const QString path = dropPath(fileName);
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray bytes = fixtures::fileContentBytes(
            {.kind = fixtures::ContentKind::Jpeg, .exifDate = date, .seed = ++m_seed}, QString::number(m_seed));
        testsupport::writeFile(path, bytes);
        return bytes;
    }
    QString dropPath(const QString& fileName) const { return folder.filePath(QStringLiteral("drops/") + fileName); }

    // A new photo as a transfer inserts it: a temporary id, its original
    // and current file (the same unless `current` names another).
    VLPhoto* newPhoto(VLArchive& archive, const WantedPhoto& wanted, const QString& current = {})
    {
        platform::ManagedObjectContext* context = archive.managedObjectContext().get();
        VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
        photo->setIdValue(archive.createTemporaryObjectID());
        photo->setName(wanted.name);
        photo->setDate(wanted.date);
        if (wanted.rating)
            photo->setRatingValue(std::int16_t(wanted.rating));
        if (!wanted.comment.isEmpty())
            photo->setComment(wanted.comment);
        if (wanted.latitude) {
            photo->setLatitude(wanted.latitude);
            photo->setLongitude(wanted.longitude);
        }
        photo->setShowInLibraryValue(true);
        photo->setVisibleValue(true);
        photo->setEditStateValue(4);
        (void)dropFile(wanted.master, wanted.date);
        VLImageFile* original = VLImageFile::insertInManagedObjectContext(context);
        original->setPath(dropPath(wanted.master));
        photo->setOriginalImage(original);
        VLImageFile* image = VLImageFile::insertInManagedObjectContext(context);
        image->setPath(dropPath(current.isEmpty() ? wanted.master : current));
        photo->setImage(image);
        for (const QString& keyword : wanted.keywords)
            photo->addKeywordsObject(keywordNamed(archive, keyword));
        return photo;
    }

    static VLKeyword* addKeyword(VLArchive& archive, const QString& name)
    {
        VLKeyword* keyword = VLKeyword::insertInManagedObjectContext(archive.managedObjectContext().get());
        keyword->setIdValue(archive.createTemporaryObjectID());
        keyword->setName(name);
        return keyword;
    }

    static VLEvent* newEvent(VLArchive& archive, const WantedEvent& wanted, const std::vector<VLPhoto*>& photos,
                             const std::vector<VLPlace*>& places)
    {
        VLEvent* event = VLEvent::insertInManagedObjectContext(archive.managedObjectContext().get());
        event->setIdValue(archive.createTemporaryObjectID());
        event->setName(wanted.name);
        event->setDisplayName(wanted.name);
        event->setComment(wanted.comment);
        event->setDate(wanted.date);
        event->setOrderedPhotos(photos);
        for (VLPlace* place : places)
            event->addPlacesObject(place);
        archive.addContainerToGroup(*event);
        return event;
    }

    // A place as the transfer copies it: a temporary id, its default name.
    static VLPlace* newPlace(VLArchive& archive, const QString& name, int type, bool userDefined, VLPlace* parent,
                             float latitude, float longitude)
    {
        platform::ManagedObjectContext* context = archive.managedObjectContext().get();
        VLPlace* place = VLPlace::insertInManagedObjectContext(context);
        place->setIdValue(archive.createTemporaryObjectID());
        place->setTypeValue(type);
        place->setSubtypeValue(0);
        place->setUserDefinedValue(userDefined);
        place->setLatitudeValue(latitude);
        place->setLongitudeValue(longitude);
        place->setMinLatitudeValue(latitude - 0.01f);
        place->setMaxLatitudeValue(latitude + 0.01f);
        place->setMinLongitudeValue(longitude - 0.01f);
        place->setMaxLongitudeValue(longitude + 0.01f);
        place->setParent(parent);
        VLPlaceName* placeName = VLPlaceName::insertInManagedObjectContext(context);
        placeName->setIdValue(archive.createTemporaryObjectID());
        placeName->setLanguage(QStringLiteral("en"));
        placeName->setString(name);
        placeName->setPlace(place);
        place->setDefaultName(placeName);
        return place;
    }

    static VLPlace* placeNamed(VLArchive& archive, const QString& name)
    {
        for (platform::ManagedObject* object :
             archive.fetchAllObjectsForEntityName(QStringLiteral("VLPlace")).value_or(std::vector<platform::ManagedObject*>{})) {
            auto* place = static_cast<VLPlace*>(object);
            if (place->defaultName() && place->defaultName()->string() == name)
                return place;
        }
        ADD_FAILURE() << "no place " << name.toStdString();
        return nullptr;
    }

    // A new album of the type in its folder, or among the user's albums.
    static VLAlbum* newAlbum(VLArchive& archive, platform::FourCharCode type, const QString& name, VLAlbum* parent)
    {
        platform::ManagedObjectContext* context = archive.managedObjectContext().get();
        VLAlbum* album = type == fourCC("smrt") ? VLSmartAlbum::insertInManagedObjectContext(context)
                                                : VLAlbum::insertInManagedObjectContext(context);
        album->setTypeValue(static_cast<std::int32_t>(type.value()));
        album->setIdValue(archive.createTemporaryObjectID());
        album->setName(name);
        if (parent) {
            std::vector<VLAlbum*> children = parent->orderedChildAlbums();
            children.push_back(album);
            parent->setOrderedAlbums(children);
        } else {
            archive.addContainerToGroup(*album);
        }
        return album;
    }

    static VLAlbum* albumNamed(VLArchive& archive, const QString& name)
    {
        for (VLAlbum* album : archive.albums().value_or(std::vector<VLAlbum*>{}))
            if (album->name() == name)
                return album;
        ADD_FAILURE() << "no album " << name.toStdString();
        return nullptr;
    }

    static void setPhotos(VLAlbum* album, const std::vector<VLPhoto*>& photos)
    {
        auto list = std::make_shared<VLIDList>();
        for (VLPhoto* photo : photos)
            list->addId(photo->idValue());
        album->setPhotoIDList(list);
    }

    // A photo of another catalogued library as the transfer copies it: a
    // new photo (its own picture here) naming where it came from, with
    // copies of the source's detected faces, each pointing at the
    // destination's named face of the same name, made new where the
    // destination lacks it.
    VLPhoto* copyPhotoWithFaces(VLArchive& archive, VLPhoto& source, const std::shared_ptr<VLLibrary>& sourceLibrary,
                                const WantedPhoto& wanted)
    {
        VLPhoto* photo = newPhoto(archive, wanted);
        photo->setOriginalLibraryPath(sourceLibrary->path());
        photo->setOriginalID(source.id());
        std::map<QString, VLNamedFace*> named;
        for (VLNamedFace* face : archive.namedFaces().value_or(std::vector<VLNamedFace*>{}))
            named[face->name()] = face;
        snapshotfaces::copyFaces(archive, source, photo, named);
        return photo;
    }

    // ---- committing and reading back

    // iPhoto quit, then every database of Alpha checked; at least
    // `atLeast` of them.
    void quitAndCheckDatabases(int atLeast)
    {
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        const QStringList databases = killtest::databaseFiles(alphaPath);
        EXPECT_GE(databases.size(), atLeast);
        for (const QString& database : databases)
            EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
    }

    std::shared_ptr<VLArchive> readWith(const std::shared_ptr<VLArchiveLoadOperation>& reader)
    {
        auto archive = std::make_shared<VLArchive>(alpha);
        archive->setUseSQLiteStore(true);
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr)
            << reader->className().toStdString() << ": " << reader->operationError()->localizedDescription().toStdString();
        return archive;
    }

    // The labels of the ids, "?<id>" for an id no photo was wanted under.
    static QStringList labelsOf(const Wanted& wanted, const std::vector<std::int64_t>& ids)
    {
        QStringList labels;
        for (std::int64_t id : ids) {
            QString label = QStringLiteral("?%1").arg(id);
            for (const auto& [name, wantedID] : wanted.ids)
                if (wantedID == id)
                    label = name;
            labels << label;
        }
        return labels;
    }

    QString alphaFile(const QString& path) const
    {
        return QFileInfo(path).isAbsolute() ? path : alphaPath + QLatin1Char('/') + path;
    }

    // Whether a photo the reader gave is in the trash.
    virtual bool isTrashed(VLPhoto& photo) const { return !photo.visibleValue(); }

    // The library as the reader gave it.
    Tables tablesRead(VLArchive& archive, const Wanted& wanted, const Carried& carried) const
    {
        Tables tables;
        for (VLPhoto* photo : archive.photos().value_or(std::vector<VLPhoto*>{})) {
            WantedPhoto read;
            read.name = photo->name();
            read.date = photo->date().value_or(platform::Date(0));
            read.rating = photo->ratingValue();
            read.comment = photo->comment();
            const VLEvent* event = photo->eventID() ? archive.eventWithID(photo->eventIDValue()) : nullptr;
            read.event = event ? event->name() : QStringLiteral("-");
            for (VLKeyword* keyword : photo->keywords())
                read.keywords << keyword->name();
            read.faces = faceNames(*photo);
            read.latitude = photo->latitude();
            read.longitude = photo->longitude();
            const VLImageFile* master = photo->sourceImage();
            read.master = master ? QFileInfo(master->path()).fileName() : QStringLiteral("-");
            read.hidden = photo->hiddenValue();
            read.editState = photo->editStateValue();
            read.trashed = isTrashed(*photo);
            // An edited photo's current image is compared by its bytes.
            const auto label = labelsOf(wanted, {photo->idValue()}).front();
            if (const auto found = wanted.photos.find(label); found != wanted.photos.end() && !found->second.editedImage.isEmpty()) {
                QFile file(photo->image() ? alphaFile(photo->image()->path()) : QString());
                read.editedImage = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
            }
            tables.photos << label + QStringLiteral(" | ") + photoLine(read, carried);
        }
        for (VLEvent* event : archive.events().value_or(std::vector<VLEvent*>{})) {
            const auto wantedEvent = std::find_if(wanted.events.begin(), wanted.events.end(),
                                                  [&](const WantedEvent& e) { return e.name == event->name(); });
            WantedEvent read{.name = event->name(), .comment = event->comment(), .date = event->date()};
            if (wantedEvent != wanted.events.end() && !wantedEvent->photos.isEmpty())
                read.photos = labelsOf(wanted, event->photoIDList() ? event->photoIDList()->ids() : std::vector<std::int64_t>{});
            for (VLPlace* place : event->places().toVector())
                read.places << placeLine(*place);
            tables.events << eventLine(read, carried);
        }
        for (VLAlbum* album : archive.albums().value_or(std::vector<VLAlbum*>{})) {
            const platform::FourCharCode type = album->containerType();
            if (!comparedAlbumType(type, carried))
                continue;
            WantedAlbum read{.name = album->name(), .type = type,
                             .parent = album->parentAlbum() ? album->parentAlbum()->name() : QStringLiteral("-"),
                             .comment = album->comment()};
            if (type != fourCC("fldr") && type != fourCC("smrt"))
                read.photos = labelsOf(wanted, album->photoIDList() ? album->photoIDList()->ids() : std::vector<std::int64_t>{});
            tables.albums << albumLine(read, carried);
        }
        if (carried.keywords)
            for (VLKeyword* keyword : archive.keywords().value_or(std::vector<VLKeyword*>{}))
                tables.keywords << keyword->name();
        if (carried.faces)
            for (VLNamedFace* face : archive.namedFaces().value_or(std::vector<VLNamedFace*>{}))
                tables.namedFaces << faceLine({face->name(), face->fullName(), face->email()}, carried);
        sortAll(tables);
        return tables;
    }

    // The reader gives the library as it was wanted, in the fields it carries.
    void expectReadsAsWanted(const std::shared_ptr<VLArchiveLoadOperation>& reader, const Wanted& wanted,
                             const Carried& carried)
    {
        expectReadsAsOneOf(reader, wanted, wanted, carried);
    }

    // The same, its albums as in `wanted` or as in `otherAlbums`.
    void expectReadsAsOneOf(const std::shared_ptr<VLArchiveLoadOperation>& reader, const Wanted& wanted,
                            const Wanted& otherAlbums, const Carried& carried)
    {
        const auto archive = readWith(reader);
        const Tables read = tablesRead(*archive, wanted, carried);
        const Tables expected = tablesWanted(wanted, carried);
        EXPECT_EQ(text(read.photos), text(expected.photos)) << "photos";
        EXPECT_EQ(text(read.events), text(expected.events)) << "events";
        EXPECT_EQ(text(read.keywords), text(expected.keywords)) << "keywords";
        EXPECT_EQ(text(read.namedFaces), text(expected.namedFaces)) << "named faces";
        const std::string albums = text(read.albums);
        const std::string other = text(tablesWanted(otherAlbums, carried).albums);
        EXPECT_TRUE(albums == text(expected.albums) || albums == other)
            << "albums read:\n" << albums << "\nwanted:\n" << text(expected.albums)
            << (other == text(expected.albums) ? std::string() : "\nor:\n" + other);
    }

    // ---- settings

    // The "preservePhoto<Key>" settings of the keys on, so that the commit
    // writes those attributes, and a launch timeout a busy machine keeps to
    // (only faults should fail); TearDown() removes them.
    void setCommitDefaults(const QStringList& preservedKeys)
    {
        for (const QString& key : preservedKeys)
            setDefault(QStringLiteral("preservePhoto") + key, Value(true));
        setDefault(QStringLiteral("iPhotoTimeout"), Value(std::int64_t(60)));
    }
    void setDefault(const QString& key, const Value& value)
    {
        defaults()->setObject(value, key);
        m_defaultsSet << key;
    }
    void TearDown() override
    {
        for (const QString& key : m_defaultsSet)
            defaults()->removeObjectForKey(key);
        m_defaultsSet.clear();
        CommitPhotosTest::TearDown();
    }

    int m_seed = 100;
    QStringList m_defaultsSet;
};

// Every attribute the end-to-end changes name.
inline const QStringList AllPreservedKeys{QStringLiteral("Name"),   QStringLiteral("Comment"), QStringLiteral("Rating"),
                                          QStringLiteral("Date"),   QStringLiteral("Hidden"),  QStringLiteral("Flagged"),
                                          QStringLiteral("Keywords")};

// The attributes whose preserve default the user has on.
inline const QStringList PreservedKeys{QStringLiteral("Name"), QStringLiteral("Comment"), QStringLiteral("Rating"),
                                       QStringLiteral("Date"), QStringLiteral("Keywords")};

// The task log's lines, with its error lines kept apart.
class ErrorLineCapture : public vloperationtest::LineCapture
{
public:
    void writeLine(const QString& line, ZRLogLevel level) override
    {
        LineCapture::writeLine(line, level);
        std::lock_guard lock(m_mutex);
        if (level == ZRLogLevel::Error)
            m_errors << line;
    }
    QStringList errors() const
    {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }
    int errorsContaining(const QString& text) const { return int(errors().filter(text).size()); }

private:
    mutable std::mutex m_mutex;
    QStringList m_errors;
};

// Kills the running iPhoto and waits until the program sees it gone.
inline void killIPhoto()
{
    if (const pid_t pid = openlibrarytest::runningIPhotoPid(); pid > 0)
        ::kill(pid, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + vloperationtest::Patience;
    while (VLIPhotoIsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The existing photo i of the relaunch and kill tests' library, as the fixture wrote it.
inline WantedPhoto existingCoastPhoto(int i)
{
    WantedPhoto photo{.name = QStringLiteral("Photo %1").arg(i), .date = fixtures::utcDate(2012, 5, 12, 10, i),
                      .event = QStringLiteral("Coast"), .master = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))};
    if (i == 1)
        photo.keywords = {QStringLiteral("Holiday")};
    return photo;
}

} // namespace endtoendtest
