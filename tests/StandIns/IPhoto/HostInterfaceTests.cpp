// The table the plug-in reaches the stand-in through: found with dlsym under
// its exported name, versioned; tagged values that keep their kind and count
// references; the main bundle's information, the defaults, a distributed
// notification that Varnel's side sees coming from this process, callbacks
// run on the main thread in the order of their delays; and no entry that
// crashes or throws on null or wrong-kind input.

#include "StandIns/Host/HostInterface.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Processes/DistributedNotificationCenter.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const VarnHostInterface& host()
{
    return *standinhost::hostInterface();
}

// One reference, given back when the holder goes.
struct HeldValue
{
    explicit HeldValue(VarnHostValue* v) : value(v) {}
    ~HeldValue() { host().release(value); }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    VarnHostValue* value;
};

} // namespace

TEST(HostInterface, isFoundUnderItsExportedNameWithItsVersionAndSize)
{
    void* symbol = dlsym(RTLD_DEFAULT, VARN_HOST_INTERFACE_SYMBOL);
    ASSERT_NE(symbol, nullptr) << "the program does not export the table";
    const VarnHostInterface* table = reinterpret_cast<VarnHostInterfaceFunction>(symbol)();
    ASSERT_EQ(table, standinhost::hostInterface());
    EXPECT_EQ(table->version, 2u);
    EXPECT_EQ(table->size, sizeof(VarnHostInterface));
    // Every entry is filled in: the plug-in calls them without looking.
    const auto* entries = reinterpret_cast<const unsigned char*>(table) + offsetof(VarnHostInterface, makeBoolean);
    const std::size_t count = (sizeof(VarnHostInterface) - offsetof(VarnHostInterface, makeBoolean)) / sizeof(void*);
    for (std::size_t i = 0; i < count; ++i) {
        void* entry = nullptr;
        std::memcpy(&entry, entries + i * sizeof(void*), sizeof(void*));
        EXPECT_NE(entry, nullptr) << "entry " << i;
    }
}

TEST(HostInterface, valuesKeepTheirKindAndAnswerOnlyForIt)
{
    struct Case
    {
        const char* what;
        VarnHostValue* (*make)();
        VarnHostValueKind kind;
        int boolean;
        int64_t integer;
        double real;
        const char* string;
    };
    const std::vector<Case> cases = {
        {"YES", [] { return host().makeBoolean(7); }, VarnHostValueBoolean, 1, 0, 0.0, nullptr},
        {"NO", [] { return host().makeBoolean(0); }, VarnHostValueBoolean, 0, 0, 0.0, nullptr},
        {"a large integer", [] { return host().makeInteger(INT64_C(-9000000000)); }, VarnHostValueInteger, 0, INT64_C(-9000000000), 0.0, nullptr},
        {"a real", [] { return host().makeReal(0.5); }, VarnHostValueReal, 0, 0, 0.5, nullptr},
        {"a string with more than ASCII", [] { return host().makeString("Fam\xC3\xADlia \xE2\x80\x93 2013"); }, VarnHostValueString, 0, 0, 0.0,
         "Fam\xC3\xADlia \xE2\x80\x93 2013"},
        {"an empty string", [] { return host().makeString(""); }, VarnHostValueString, 0, 0, 0.0, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        HeldValue value(test.make());
        ASSERT_NE(value.value, nullptr);
        EXPECT_EQ(host().kind(value.value), test.kind);
        EXPECT_EQ(host().booleanValue(value.value), test.boolean);
        EXPECT_EQ(host().integerValue(value.value), test.integer);
        EXPECT_EQ(host().realValue(value.value), test.real);
        const char* string = host().stringValue(value.value);
        if (test.string)
            EXPECT_STREQ(string, test.string);
        else
            EXPECT_EQ(string, nullptr);
        EXPECT_EQ(host().count(value.value), 0u);
    }
}

// A container put into another is held as it was then: adding to it later,
// or adding it to itself, changes no copy already taken. Many items are
// appended as a plug-in lists a roll's photos.
TEST(HostInterface, containersPutElsewhereKeepWhatTheyHeldThen)
{
    HeldValue list(host().makeArray());
    HeldValue dictionary(host().makeDictionary());
    HeldValue one(host().makeInteger(1));
    ASSERT_EQ(host().arrayAppend(list.value, one.value), 1);
    ASSERT_EQ(host().dictionarySet(dictionary.value, "list", list.value), 1);
    HeldValue outer(host().makeDictionary());
    ASSERT_EQ(host().dictionarySet(outer.value, "inner", dictionary.value), 1);
    ASSERT_EQ(host().arrayAppend(list.value, list.value), 1);
    ASSERT_EQ(host().dictionarySet(dictionary.value, "more", one.value), 1);
    for (int i = 0; i < 2000; ++i) {
        HeldValue item(host().makeInteger(i));
        ASSERT_EQ(host().arrayAppend(list.value, item.value), 1);
    }

    EXPECT_EQ(host().count(list.value), 2002u);
    HeldValue itself(host().arrayItem(list.value, 1));
    EXPECT_EQ(host().count(itself.value), 1u);
    HeldValue last(host().arrayItem(list.value, 2001));
    EXPECT_EQ(host().integerValue(last.value), 1999);
    HeldValue held(host().dictionaryItem(dictionary.value, "list"));
    EXPECT_EQ(host().count(held.value), 1u);
    EXPECT_EQ(host().count(dictionary.value), 2u);
    HeldValue inner(host().dictionaryItem(outer.value, "inner"));
    EXPECT_EQ(host().count(inner.value), 1u);
}

TEST(HostInterface, containersHoldWhatWasPutInAfterTheItemsAreReleased)
{
    HeldValue dictionary(host().makeDictionary());
    {
        HeldValue name(host().makeString("errorString"));
        HeldValue list(host().makeArray());
        HeldValue one(host().makeInteger(1));
        EXPECT_EQ(host().arrayAppend(list.value, one.value), 1);
        EXPECT_EQ(host().arrayAppend(list.value, name.value), 1);
        EXPECT_EQ(host().dictionarySet(dictionary.value, "list", list.value), 1);
        EXPECT_EQ(host().dictionarySet(dictionary.value, "name", name.value), 1);
        // Wrong containers and missing parts change nothing.
        EXPECT_EQ(host().arrayAppend(dictionary.value, one.value), 0);
        EXPECT_EQ(host().dictionarySet(list.value, "x", one.value), 0);
        EXPECT_EQ(host().dictionarySet(dictionary.value, "x", nullptr), 0);
        EXPECT_EQ(host().arrayAppend(list.value, nullptr), 0);
    }
    EXPECT_EQ(host().kind(dictionary.value), VarnHostValueDictionary);
    EXPECT_EQ(host().count(dictionary.value), 2u);
    HeldValue list(host().dictionaryItem(dictionary.value, "list"));
    ASSERT_EQ(host().kind(list.value), VarnHostValueArray);
    ASSERT_EQ(host().count(list.value), 2u);
    HeldValue first(host().arrayItem(list.value, 0));
    HeldValue second(host().arrayItem(list.value, 1));
    EXPECT_EQ(host().integerValue(first.value), 1);
    EXPECT_STREQ(host().stringValue(second.value), "errorString");
    EXPECT_EQ(host().arrayItem(list.value, 2), nullptr);
    EXPECT_EQ(host().dictionaryItem(dictionary.value, "missing"), nullptr);

    // A retained value outlives the first release.
    VarnHostValue* shared = host().retain(host().makeString("kept"));
    host().release(shared);
    EXPECT_STREQ(host().stringValue(shared), "kept");
    host().release(shared);
}

TEST(HostInterface, nullAndWrongKindsAreAnsweredWithNothing)
{
    HeldValue string(host().makeString("text"));
    EXPECT_EQ(host().kind(nullptr), VarnHostValueNone);
    EXPECT_EQ(host().makeString(nullptr), nullptr);
    EXPECT_EQ(host().retain(nullptr), nullptr);
    host().release(nullptr);
    EXPECT_EQ(host().count(nullptr), 0u);
    EXPECT_EQ(host().stringValue(nullptr), nullptr);
    EXPECT_EQ(host().arrayItem(string.value, 0), nullptr);
    EXPECT_EQ(host().dictionaryItem(string.value, "text"), nullptr);
    EXPECT_EQ(host().dictionaryItem(nullptr, nullptr), nullptr);
    EXPECT_EQ(host().mainBundleInfoValue(nullptr), nullptr);
    EXPECT_EQ(host().defaultsValue(nullptr), nullptr);
    EXPECT_EQ(host().readPropertyList(nullptr), nullptr);
    EXPECT_EQ(host().readPropertyList("/nonexistent/Varn8.ss"), nullptr);
    EXPECT_EQ(host().postDistributedNotification(nullptr, "success", nullptr), 0);
    host().scheduleOnMainThread(0, nullptr, nullptr);
    host().log(nullptr);
}

TEST(HostInterface, readsTheMainBundleAndThePropertyListsBesideIt)
{
    testsupport::TemporaryFolder folder;
    const QString bundle = folder.filePath(QStringLiteral("iPhoto.app"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    testsupport::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                           QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                             "<key>CFBundleIdentifier</key><string>com.apple.iPhoto</string>"
                                             "<key>CFBundleShortVersionString</key><string>9.2</string>"
                                             "</dict></plist>\n"));
    const QString suite = bundle + QStringLiteral("/Contents/Resources/Varn8.ss");
    testsupport::writeFile(suite, QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                                    "<key>Name</key><string>Varn8</string></dict></plist>\n"));
    platform::Bundle::setMainBundlePath(bundle);
    {
        HeldValue identifier(host().mainBundleInfoValue("CFBundleIdentifier"));
        HeldValue version(host().mainBundleInfoValue("CFBundleShortVersionString"));
        HeldValue missing(host().mainBundleInfoValue("CFBundleGetInfoString"));
        HeldValue path(host().mainBundlePath());
        HeldValue plist(host().readPropertyList(suite.toUtf8().constData()));
        EXPECT_STREQ(host().stringValue(identifier.value), "com.apple.iPhoto");
        EXPECT_STREQ(host().stringValue(version.value), "9.2");
        EXPECT_EQ(missing.value, nullptr);
        EXPECT_EQ(QString::fromUtf8(host().stringValue(path.value)), bundle);
        HeldValue name(host().dictionaryItem(plist.value, "Name"));
        EXPECT_STREQ(host().stringValue(name.value), "Varn8");
    }
    platform::Bundle::setMainBundlePath(QString());
}

TEST(HostInterface, answersTheProgramsDefaults)
{
    platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("org.varnel.test.HostInterface"));
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(platform::Value(QStringLiteral("NO")), QStringLiteral("varnSkipDupeCheck"));
    {
        HeldValue present(host().defaultsValue("varnSkipDupeCheck"));
        HeldValue absent(host().defaultsValue("varnNeverSet"));
        EXPECT_STREQ(host().stringValue(present.value), "NO");
        EXPECT_EQ(absent.value, nullptr);
    }
    defaults->removeObjectForKey(QStringLiteral("varnSkipDupeCheck"));
    platform::UserDefaults::setStandardUserDefaultsDomain(QString());
}

TEST(HostInterface, postsDistributedNotificationsFromThisProcess)
{
    std::vector<platform::DistributedNotification> received;
    const auto observer = platform::DistributedNotificationCenter::addObserver(
        QStringLiteral("com.quillfen.varn.load"), QString(),
        [&received](const platform::DistributedNotification& notification) {
            // Other test programs on the same bus post load reports of their own.
            if (notification.senderPid == getpid())
                received.push_back(notification);
        });
    HeldValue userInfo(host().makeDictionary());
    HeldValue text(host().makeString("Method signature mismatch for photo info"));
    host().dictionarySet(userInfo.value, "errorString", text.value);
    ASSERT_EQ(host().postDistributedNotification("com.quillfen.varn.load", "error", userInfo.value), 1);
    ASSERT_EQ(host().postDistributedNotification("com.quillfen.varn.load", "success", nullptr), 1);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return received.size() == 2; }, 10s));
    EXPECT_EQ(received[0].object, QStringLiteral("error"));
    EXPECT_EQ(received[0].userInfo.value(QStringLiteral("errorString")).toString(),
              QStringLiteral("Method signature mismatch for photo info"));
    EXPECT_EQ(received[1].object, QStringLiteral("success"));
    EXPECT_TRUE(received[1].userInfo.isNone());
}

namespace {

struct ScheduledRuns
{
    std::vector<int> order;
    bool allOnMainThread = true;
};

template <int N>
void hostInterfaceTestRecord(void* context)
{
    auto* runs = static_cast<ScheduledRuns*>(context);
    runs->order.push_back(N);
    runs->allOnMainThread = runs->allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void hostInterfaceTestThrow(void*)
{
    throw std::runtime_error("a plug-in fault");
}

} // namespace

TEST(HostInterface, schedulesOnTheMainThreadInTheOrderOfTheDelays)
{
    standinhost::hostMainLoopStarted();
    ScheduledRuns runs;
    std::thread other([&runs] {
        host().scheduleOnMainThread(0.2, &hostInterfaceTestRecord<3>, &runs);
        host().scheduleOnMainThread(0, &hostInterfaceTestThrow, nullptr); // caught and logged; the rest still run
        host().scheduleOnMainThread(0, &hostInterfaceTestRecord<1>, &runs);
    });
    other.join();
    host().scheduleOnMainThread(0.05, &hostInterfaceTestRecord<2>, &runs);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return runs.order.size() == 3; }, 10s));
    EXPECT_EQ(runs.order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(runs.allOnMainThread);
}
