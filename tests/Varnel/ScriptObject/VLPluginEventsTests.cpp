// The plug-in's 'Varn' events as Varnel builds them, parameter by parameter
// and with the descriptor types the plug-in reads: the builders and the
// proxies' operations that use them, and the reply to 'NEWA'.

#include "ScriptObjectTestSupport.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUData.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AUString.h"
#include "EventGlue/AUType.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/Exception.h"
#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"
#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include <gtest/gtest.h>

#include <optional>

using platform::FourCharCode;
using platform::fourCC;
using platform::Value;

namespace vlplugineventstests {

constexpr std::int64_t Offset = std::int64_t(1) << 32;
constexpr FourCharCode None = fourCC("none");

class VLPluginEventsTest : public ::testing::Test
{
protected:
    void SetUp() override { scriptobjecttest::registerScriptModel(); }

    static std::shared_ptr<AUAddress> iPhoto() { return AUAddress::addressWithBundleIdentifier(QStringLiteral("com.apple.iPhoto")); }
};

AUObjectSpecifierPtr photoSpecifier(std::int64_t key)
{
    return AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("ipmr"), Value(key + Offset));
}

AUObjectSpecifierPtr albumSpecifier(std::int64_t key)
{
    return AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("ipal"), Value(key + Offset));
}

template <class Proxy>
std::shared_ptr<Proxy> proxy(const AUObjectSpecifierPtr& specifier)
{
    return std::dynamic_pointer_cast<Proxy>(CUScriptObject::scriptObjectWithSpecifier(specifier));
}

bool same(const AUDescriptorPtr& a, const AUDescriptorPtr& b)
{
    return a && b && a->isEqual(*b);
}

// The event's class and ID, "Varn/NEWA".
QString kindOf(const std::shared_ptr<AUAppleEvent>& event)
{
    const auto code = [&](FourCharCode key) {
        const auto type = std::dynamic_pointer_cast<AUType>(event->attributeForKeyword(key));
        return type ? type->type().toString() : QStringLiteral("?");
    };
    return code(platform::aetype::KeyEventClass) + QLatin1Char('/') + code(platform::aetype::KeyEventID);
}

// Every parameter's keyword with its descriptor type, "----:list PATH:utxt".
QString parametersOf(const std::shared_ptr<AUAppleEvent>& event)
{
    QStringList found;
    for (const char* keyword : {"----", "alTy", "ALDT", "PHOT", "to  ", "PATH", "ESTA", "ELST", "TTYP", "from"}) {
        const FourCharCode code = *FourCharCode::fromString(QString::fromLatin1(keyword));
        if (const AUDescriptorPtr parameter = event->parameterForKeyword(code))
            found << code.toString() + QLatin1Char(':') + parameter->descriptorType().toString();
    }
    return found.join(QLatin1Char(' '));
}

std::vector<AUDescriptorPtr> listOf(const AUDescriptorPtr& descriptor)
{
    const auto list = std::dynamic_pointer_cast<AUList>(descriptor);
    return list ? list->allDescriptors() : std::vector<AUDescriptorPtr>();
}


// 'NEWA' names the album in text and its type as a type code; only an album
// with archived data (a smart album's conditions) carries 'ALDT', as raw bytes.
TEST_F(VLPluginEventsTest, newAlbumCarriesItsDataOnlyWhenItHasSome)
{
    struct Row {
        const char* why;
        FourCharCode type;
        QByteArray data;
        const char* parameters;
    };
    const Row rows[] = {
        {"an album", VLPluginEvents::AlbumType, QByteArray(), "----:utxt alTy:type"},
        {"a folder", VLPluginEvents::FolderType, QByteArray(), "----:utxt alTy:type"},
        {"a smart album with conditions", VLPluginEvents::SmartAlbumType, QByteArray("\x04\x0bstreamtyped", 13),
         "----:utxt alTy:type ALDT:tdta"},
    };
    for (const Row& row : rows) {
        const auto event = VLPluginEvents::newAlbumEvent(iPhoto(), QStringLiteral("Été 2012"), row.type, row.data);
        EXPECT_EQ(kindOf(event), QStringLiteral("Varn/NEWA")) << row.why;
        EXPECT_EQ(parametersOf(event), QString::fromLatin1(row.parameters)) << row.why;
        EXPECT_EQ(event->directObject()->objectValue(), Value(QStringLiteral("Été 2012"))) << row.why;
        EXPECT_TRUE(same(event->parameterForKeyword(fourCC("alTy")), AUType::typeWithType(row.type))) << row.why;
        if (!row.data.isNull()) {
            EXPECT_EQ(event->parameterForKeyword(fourCC("ALDT"))->data(), row.data) << row.why;
        }
    }
}

// 'EDIT' holds a list of the one photo; 'PATH' only with a path, and 'ESTA'
// and 'ELST' only with an edit state, 'ELST' only with edit-list data.
TEST_F(VLPluginEventsTest, editSendsWhatItIsGiven)
{
    const auto photo = proxy<VLScriptPhoto>(photoSpecifier(5));
    ASSERT_TRUE(photo);
    const QByteArray editList("\x00\x01list", 6);
    struct Row {
        const char* why;
        QString path;
        std::optional<std::int32_t> state;
        QByteArray list;
        const char* parameters;
    };
    const Row rows[] = {
        {"nothing (iPhoto 9's preview refresh)", QString(), std::nullopt, QByteArray(), "----:list"},
        {"path and state, no list", QStringLiteral("/tmp/a.jpg"), 2, QByteArray(), "----:list PATH:utxt ESTA:long"},
        {"path, state and list", QStringLiteral("/tmp/a.jpg"), 4, editList, "----:list PATH:utxt ESTA:long ELST:tdta"},
        {"a list without state goes nowhere", QStringLiteral("/tmp/a.jpg"), std::nullopt, editList, "----:list PATH:utxt"},
        {"state and list, no path", QString(), 0, editList, "----:list ESTA:long ELST:tdta"},
    };
    for (const Row& row : rows) {
        const auto event = photo->operationToEditWithModifiedPhotoPath(row.path, row.state, row.list)->appleEvent();
        EXPECT_EQ(kindOf(event), QStringLiteral("Varn/EDIT")) << row.why;
        EXPECT_EQ(parametersOf(event), QString::fromLatin1(row.parameters)) << row.why;
        const auto items = listOf(event->directObject());
        ASSERT_EQ(items.size(), 1u) << row.why;
        EXPECT_TRUE(same(items.front(), photo->specifier())) << row.why;
        if (row.state) {
            EXPECT_EQ(event->parameterForKeyword(fourCC("ESTA"))->objectValue().toInt64(), *row.state) << row.why;
        }
        if (!row.path.isNull()) {
            EXPECT_EQ(event->parameterForKeyword(fourCC("PATH"))->objectValue(), Value(row.path)) << row.why;
        }
    }
    const auto revert = photo->operationToRevertPhoto()->appleEvent();
    EXPECT_EQ(kindOf(revert), QStringLiteral("Varn/RVRT"));
    EXPECT_EQ(parametersOf(revert), QStringLiteral("----:list"));
    EXPECT_TRUE(same(listOf(revert->directObject()).at(0), photo->specifier()));
}

// The list events: trash in parts of at most 25 photos, in order; keywords
// assigned to one photo; photos or a child album added to an album;
// thumbnails or face tiles regenerated.
TEST_F(VLPluginEventsTest, listEventsNameTheirObjects)
{
    VLPluginEvents::Specifiers sixty;
    for (std::int64_t key = 1; key <= 60; ++key)
        sixty.push_back(photoSpecifier(key));
    const auto trash = VLPluginEvents::moveToTrashEvents(iPhoto(), sixty);
    ASSERT_EQ(trash.size(), 3u);
    std::size_t next = 0;
    for (const auto& [event, size] : {std::pair{trash[0], 25u}, std::pair{trash[1], 25u}, std::pair{trash[2], 10u}}) {
        EXPECT_EQ(kindOf(event), QStringLiteral("Varn/TRSH"));
        EXPECT_EQ(parametersOf(event), QStringLiteral("----:list"));
        const auto items = listOf(event->directObject());
        ASSERT_EQ(items.size(), std::size_t(size));
        for (const auto& item : items)
            EXPECT_TRUE(same(item, sixty[next++]));
    }
    EXPECT_TRUE(VLPluginEvents::moveToTrashEvents(iPhoto(), {}).empty());
    EXPECT_EQ(VLPluginEvents::moveToTrashEvents(iPhoto(), VLPluginEvents::Specifiers(sixty.begin(), sixty.begin() + 25)).size(), 1u);

    const auto sea = AUObjectSpecifier::nameSpecifierWithContainer(nullptr, fourCC("ikwd"), QStringLiteral("Sea"));
    const auto sand = AUObjectSpecifier::nameSpecifierWithContainer(nullptr, fourCC("ikwd"), QStringLiteral("Sand"));
    const auto assign = VLPluginEvents::assignKeywordsEvent(iPhoto(), {sea, sand}, photoSpecifier(3));
    EXPECT_EQ(kindOf(assign), QStringLiteral("Varn/ASSK"));
    EXPECT_EQ(parametersOf(assign), QStringLiteral("----:list PHOT:obj "));
    EXPECT_EQ(listOf(assign->directObject()).size(), 2u);
    EXPECT_TRUE(same(assign->parameterForKeyword(fourCC("PHOT")), photoSpecifier(3)));

    const auto album = proxy<VLScriptAlbum>(albumSpecifier(8));
    const auto folder = proxy<VLScriptAlbum>(albumSpecifier(9));
    const auto photos = album->operationToAddPhotos({proxy<VLScriptPhoto>(photoSpecifier(1)), proxy<VLScriptPhoto>(photoSpecifier(2))})
                            ->appleEvent();
    const auto child = folder->operationToAddChildAlbum(album)->appleEvent();
    for (const auto& [event, count, to] : {std::tuple{photos, 2u, album}, std::tuple{child, 1u, folder}}) {
        EXPECT_EQ(kindOf(event), QStringLiteral("Varn/ADD "));
        EXPECT_EQ(parametersOf(event), QStringLiteral("----:list to  :obj "));
        EXPECT_EQ(listOf(event->directObject()).size(), std::size_t(count));
        EXPECT_TRUE(same(event->parameterForKeyword(fourCC("to  ")), to->specifier()));
    }
    EXPECT_TRUE(same(listOf(child->directObject()).at(0), album->specifier()));

    for (const bool thumbnails : {true, false}) {
        const auto regenerate = VLPluginEvents::regenerateEvent(iPhoto(), {photoSpecifier(1)}, thumbnails);
        EXPECT_EQ(kindOf(regenerate), QStringLiteral("Varn/RGFC"));
        EXPECT_EQ(parametersOf(regenerate), QStringLiteral("----:list TTYP:bool"));
        EXPECT_EQ(regenerate->parameterForKeyword(fourCC("TTYP"))->objectValue().toBool(), thumbnails);
    }
    const auto keyword = VLPluginEvents::newKeywordEvent(iPhoto(), QStringLiteral("Sand"));
    EXPECT_EQ(kindOf(keyword), QStringLiteral("Varn/ADDK"));
    EXPECT_EQ(parametersOf(keyword), QStringLiteral("----:utxt"));

    // An object without specifier would drop out of the list unseen.
    EXPECT_THROW(VLPluginEvents::moveToTrashEvents(iPhoto(), {photoSpecifier(1), nullptr}), platform::Exception);
    EXPECT_THROW(VLPluginEvents::assignKeywordsEvent(iPhoto(), {sea}, nullptr), platform::Exception);
}

// The reply to 'NEWA' names the new album by an object specifier; anything
// else, or an error in the reply, is an error and no album.
TEST_F(VLPluginEventsTest, newAlbumReplyMustNameAnAlbum)
{
    const auto reply = [](AUDescriptorPtr direct, std::int32_t errorNumber = 0) {
        auto event = std::make_shared<AUAppleEvent>(fourCC("aevt"), fourCC("ansr"), iPhoto());
        if (direct)
            event->setParameter(direct, fourCC("----"));
        if (errorNumber) {
            event->setParameter(AUNumber::numberDescWithInt(errorNumber), fourCC("errn"));
            event->setParameter(AUString::stringDescWithString(QStringLiteral("No album for you.")), fourCC("errs"));
        }
        return event;
    };
    platform::ErrorPtr error;
    const auto album = VLPluginEvents::albumFromNewAlbumReply(reply(albumSpecifier(12)), &error);
    ASSERT_TRUE(album) << error;
    EXPECT_EQ(album->idValue(), 12);
    EXPECT_TRUE(same(album->specifier(), albumSpecifier(12)));

    struct Row {
        const char* why;
        std::shared_ptr<AUAppleEvent> reply;
        std::int64_t code;
    };
    const Row rows[] = {
        {"text", reply(AUString::stringDescWithString(QStringLiteral("Best"))), -1700},
        {"a number", reply(AUNumber::numberDescWithInt(12)), -1700},
        {"nothing", reply(nullptr), -1700},
        {"no reply", nullptr, -1700},
        {"an error reply", reply(albumSpecifier(12), -10000), -10000},
    };
    for (const Row& row : rows) {
        platform::ErrorPtr failure;
        EXPECT_FALSE(VLPluginEvents::albumFromNewAlbumReply(row.reply, &failure)) << row.why;
        ASSERT_TRUE(failure) << row.why;
        EXPECT_EQ(failure->domain(), platform::OSStatusErrorDomain) << row.why;
        EXPECT_EQ(failure->code(), row.code) << row.why;
    }
    platform::ErrorPtr failure;
    VLPluginEvents::albumFromNewAlbumReply(reply(nullptr, -10000), &failure);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("No album for you."));
}

} // namespace vlplugineventstests
