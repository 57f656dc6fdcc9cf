// Pasteboard references of albums and events: the data format, its strict
// reading, and round trips that find the dragged object again in its
// library's display snapshot.

#include "Platform/Foundation/FourCharCode.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "VLContainerTestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include <gtest/gtest.h>

#include <limits>

using platform::fourCC;
using PasteboardKind = VLPasteboardReference::Kind;

namespace vlpasteboardreferencetests {

const QString pasteboardTestGUID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// The bytes of an album reference with `id` to `guid`, written out by hand.
QByteArray albumReferenceBytes(std::int64_t id, const QByteArray& guid)
{
    QByteArray data("VLpb");
    data.append(char(1));
    data.append("albm");
    for (int shift = 0; shift < 64; shift += 8)
        data.append(char((static_cast<std::uint64_t>(id) >> shift) & 0xFF));
    data.append(char(guid.size()));
    data.append(guid);
    return data;
}

} // namespace vlpasteboardreferencetests

using namespace vlpasteboardreferencetests;

TEST(VLPasteboardReference, writesAndReadsItsOwnFormat)
{
    const VLPasteboardReference album(pasteboardTestGUID, PasteboardKind::Album, 0x0102030405060708);
    const QByteArray data = album.data();
    EXPECT_EQ(data, albumReferenceBytes(0x0102030405060708, pasteboardTestGUID.toLatin1()));
    EXPECT_EQ(VLPasteboardReference::fromData(data), album);

    // Every kind, and ids at the ends of their range.
    for (const VLPasteboardReference& reference :
         {VLPasteboardReference(QStringLiteral("a"), PasteboardKind::Event, -1),
          VLPasteboardReference(pasteboardTestGUID, PasteboardKind::Photo, std::numeric_limits<std::int64_t>::min()),
          VLPasteboardReference(QString(64, QLatin1Char('g')), PasteboardKind::Album,
                                std::numeric_limits<std::int64_t>::max())}) {
        EXPECT_EQ(VLPasteboardReference::fromData(reference.data()), reference);
    }
}

TEST(VLPasteboardReference, refusesWhatItDidNotWrite)
{
    const QByteArray good = albumReferenceBytes(5, "GUID-1");
    ASSERT_TRUE(VLPasteboardReference::fromData(good));
    struct Case {
        const char* why;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header only", good.left(18)},
        {"cut short", good.left(good.size() - 1)},
        {"a byte too many", good + 'x'},
        {"other magic", QByteArray("VLpc") + good.mid(4)},
        {"a later version", good.left(4) + char(2) + good.mid(5)},
        {"unknown kind", good.left(5) + "book" + good.mid(9)},
        {"length says more", good.left(17) + char(7) + good.mid(18)},
        {"no GUID", good.left(17) + char(0)},
        {"blank in the GUID", albumReferenceBytes(5, "GUID 1")},
        {"slash in the GUID", albumReferenceBytes(5, "../x")},
        {"NUL in the GUID", albumReferenceBytes(5, QByteArray("GU\0D", 4))},
        {"byte above ASCII", albumReferenceBytes(5, "GU\xC3\xA9")},
        {"GUID too long", albumReferenceBytes(5, QByteArray(65, 'g'))},
        {"a property list", QByteArray("bplist00\xD4\x01\x02\x03\x04\x05\x06\x07\x08", 17)},
        {"text", QByteArray("com.quillfen.iphoto-album")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(VLPasteboardReference::fromData(c.data));
    }
    // A GUID that cannot be carried is not written at all.
    for (const QString& guid : {QString(), QStringLiteral("with space"), QStringLiteral("caf\u00e9"), QString(65, 'g')})
        EXPECT_TRUE(VLPasteboardReference(guid, PasteboardKind::Album, 1).data().isNull()) << guid.toStdString();
}

// A dragged album or event is found again, as the same object, in the
// display snapshot of its library; anything else reads as nothing.
TEST(VLPasteboardReference, albumsAndEventsRoundTripThroughTheirLibrary)
{
    vlcontainertest::ScopedServices services;
    VarnTestSnapshot display;
    VLAlbum* album = display.insertAlbum(12, fourCC("albm"), QStringLiteral("Trips"));
    VLAlbum* smart = display.insertAlbum(13, fourCC("smrt"), QStringLiteral("Best"));
    VLEvent* event = display.insertEvent(12, QStringLiteral("Beach"));
    ASSERT_TRUE(display.save());

    // Without a catalogued library there is nothing to write.
    EXPECT_TRUE(album->pasteboardPropertyListForType(VLPasteboardReference::albumPasteboardType()).isNull());
    services->libraryGUID = pasteboardTestGUID;
    services->contexts[pasteboardTestGUID] = display.context();

    const QString albumType = QStringLiteral("com.quillfen.iphoto-album");
    const QString eventType = QStringLiteral("com.quillfen.iphoto-event");
    EXPECT_EQ(VLAlbum::writableTypesForPasteboard(), QStringList{albumType});
    EXPECT_EQ(VLEvent::readableTypesForPasteboard(), QStringList{eventType});

    const QByteArray albumData = album->pasteboardPropertyListForType(albumType);
    const QByteArray smartData = smart->pasteboardPropertyListForType(albumType);
    const QByteArray eventData = event->pasteboardPropertyListForType(eventType);
    EXPECT_EQ(VLAlbum::albumFromPasteboardPropertyList(albumData, albumType), album);
    EXPECT_EQ(VLAlbum::albumFromPasteboardPropertyList(smartData, albumType), smart);
    EXPECT_EQ(VLEvent::eventFromPasteboardPropertyList(eventData, eventType), event);

    // An event read as an album or the reverse, even with the same id, or
    // data under the wrong type.
    EXPECT_EQ(VLAlbum::albumFromPasteboardPropertyList(eventData, albumType), nullptr);
    EXPECT_EQ(VLEvent::eventFromPasteboardPropertyList(albumData, eventType), nullptr);
    EXPECT_EQ(VLAlbum::albumFromPasteboardPropertyList(albumData, eventType), nullptr);

    // A library that is no longer catalogued, and an album it no longer has.
    const QByteArray foreign = VLPasteboardReference(QStringLiteral("other-library"), PasteboardKind::Album, 12).data();
    EXPECT_EQ(VLAlbum::albumFromPasteboardPropertyList(foreign, albumType), nullptr);
    const QByteArray gone = VLPasteboardReference(pasteboardTestGUID, PasteboardKind::Album, 99).data();
    EXPECT_EQ(VLAlbum::albumFromPasteboardPropertyList(gone, albumType), nullptr);

    // A resolver of the caller's own finds it in the context it gives.
    VarnTestSnapshot copy;
    VLAlbum* twin = copy.insertAlbum(12, fourCC("albm"), QStringLiteral("Trips"));
    const auto resolver = [&copy](const QString& guid) {
        return guid == pasteboardTestGUID ? copy.context() : nullptr;
    };
    EXPECT_EQ(VLAlbum::albumFromPasteboardPropertyList(albumData, albumType, resolver), twin);
}
