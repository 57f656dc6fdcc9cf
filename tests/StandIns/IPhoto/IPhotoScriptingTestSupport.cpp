#include "tests/StandIns/IPhoto/IPhotoScriptingTestSupport.h"

#include "tests/StandIns/IPhoto/IPhotoStandInProcess.h"
#include "tests/fixtures/LibraryDescription.h"

#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/MainQueue.h"
#include "tests/support/BuildPaths.h"

namespace iphototest {

namespace aetype = platform::aetype;

AEDescriptor appleEvent(FourCharCode eventClass, FourCharCode eventID)
{
    return AEDescriptor::createAppleEvent(eventClass, eventID, AEDescriptor(), 1, 0);
}

AEDescriptor typeCode(FourCharCode code)
{
    const std::uint32_t value = code.value();
    return AEDescriptor::create(aetype::Type, &value, sizeof value);
}

AEDescriptor ordinal(FourCharCode code)
{
    const std::uint32_t value = code.value();
    return AEDescriptor::create(aetype::AbsoluteOrdinal, &value, sizeof value);
}

AEDescriptor text(const QString& value)
{
    return platform::aeTextDescriptor(value);
}

AEDescriptor integer(std::int64_t value)
{
    return platform::aeIntegerDescriptor(value);
}

AEDescriptor property(FourCharCode code, const AEDescriptor& container)
{
    return AEDescriptor::createObjectSpecifier(fourCC("prop"), container, fourCC("prop"), typeCode(code));
}

AEDescriptor element(FourCharCode cls, FourCharCode form, const AEDescriptor& data, const AEDescriptor& container)
{
    return AEDescriptor::createObjectSpecifier(cls, container, form, data);
}

AEDescriptor list(const std::vector<AEDescriptor>& items)
{
    AEDescriptor result = AEDescriptor::createList();
    for (const AEDescriptor& item : items)
        result.putItem(0, item);
    return result;
}

QString Reply::resultText() const
{
    return platform::aeTextValue(result).value_or(QStringLiteral("<no text: %1>").arg(result.print()));
}

std::int64_t Reply::resultInteger() const
{
    return platform::aeIntegerValue(result).value_or(-999999);
}

QStringList Reply::resultTexts() const
{
    QStringList texts;
    if (!result.isList())
        return {resultText()};
    std::int32_t count = 0;
    result.count(count);
    for (std::int32_t i = 1; i <= count; ++i)
        texts << platform::aeTextValue(*result.itemAt(i)).value_or(QStringLiteral("<?>"));
    return texts;
}

Reply readReply(const AEDescriptor& reply)
{
    Reply result;
    if (const AEDescriptor* number = reply.itemForKey(fourCC("errn")))
        result.errorNumber = platform::aeIntegerValue(*number).value_or(0);
    if (const AEDescriptor* errorText = reply.itemForKey(fourCC("errs")))
        result.errorText = platform::aeTextValue(*errorText).value_or(QString());
    if (const AEDescriptor* direct = reply.itemForKey(aetype::KeyDirectObject))
        result.result = *direct;
    return result;
}

IPhotoScriptingTest::IPhotoScriptingTest() = default;
IPhotoScriptingTest::~IPhotoScriptingTest() = default;

void IPhotoScriptingTest::SetUp()
{
    StandInLibraryTest::SetUp();
    const standin::LibraryVersion version = GetParam().version;
    m_dropped = dropFiles(QStringLiteral("Trip"), {{QStringLiteral("beach.jpg"), fixtures::utcDate(2012, 7, 1, 9, 30)},
                                                    {QStringLiteral("dunes.jpg"), fixtures::utcDate(2012, 7, 1, 11, 0)},
                                                    {QStringLiteral("harbour.jpg"), fixtures::utcDate(2012, 7, 3, 18, 0)}});
    std::unique_ptr<standin::StandInLibrary> library;
    if (version.format == standin::LibraryFormat::IPhoto8)
        library = newIPhoto8Library(QStringLiteral("Scripted"), version.version);
    else
        library = newLibrary(QStringLiteral("Scripted"), version);
    ASSERT_NE(library, nullptr);
    platform::ErrorPtr error;
    const auto imported = library->importFiles({m_dropped, QStringLiteral("Trip")}, {}, &error);
    ASSERT_TRUE(imported) << error;
    ASSERT_EQ(imported->photos.size(), 3u);
    ASSERT_EQ(imported->events.size(), 1u);
    m_event = imported->events.front();
    const auto album = library->createAlbum(QStringLiteral("Best"), standin::AlbumKind::Album, {}, &error);
    ASSERT_TRUE(album) << error;
    m_album = *album;
    ASSERT_TRUE(library->addPhotosToAlbum(m_album, {imported->photos[2].photo, imported->photos[0].photo}, &error)) << error;
    ASSERT_TRUE(library->findOrAddKeyword(QStringLiteral("Sea"), &error)) << error;
    m_libraryPath = library->path();
    m_database = iphotostandin::PhotoLibraryDatabase::withLibrary(std::move(library), &error);
    ASSERT_NE(m_database, nullptr) << (error ? error->localizedDescription().toStdString() : std::string());
    m_scripting = iphotostandin::IPhotoScripting::create(m_database, version.version, buildpaths::string("VARNEL_IPHOTO_SUITE"), &error);
    ASSERT_NE(m_scripting, nullptr) << error;
    m_scripting->setDefaultsLookup([this](const QString& key) {
        const auto found = m_defaults.find(key);
        return found != m_defaults.end() ? found->second : platform::Value();
    });
    if (GetParam().overTheBus) {
        // The program opens the library instead; the contents read here stay for looking keys up.
        m_database->close();
        m_process = std::make_unique<IPhotoStandInProcess>(version.version, QStringList{QStringLiteral("-RootDirectory"), m_libraryPath});
        // iPhoto 9's keywords are scriptable only with the plug-in, which Varnel always brings.
        m_process->setWithPlugin(version.format != standin::LibraryFormat::IPhoto8);
        ASSERT_EQ(m_process->start(), QString());
    }
}

void IPhotoScriptingTest::TearDown()
{
    m_process.reset();
    if (m_scripting)
        waitForImportToEnd();
    m_scripting.reset();
    m_database.reset();
    StandInLibraryTest::TearDown();
}

Reply IPhotoScriptingTest::send(const AEDescriptor& event)
{
    if (m_process)
        return m_process->send(event);
    return readReply(m_scripting->engine().handleEvent(event));
}

Reply IPhotoScriptingTest::get(const AEDescriptor& specifier)
{
    AEDescriptor event = appleEvent(fourCC("core"), fourCC("getd"));
    event.putKeyedItem(aetype::KeyDirectObject, specifier);
    return send(event);
}

Reply IPhotoScriptingTest::set(const AEDescriptor& specifier, const AEDescriptor& value)
{
    AEDescriptor event = appleEvent(fourCC("core"), fourCC("setd"));
    event.putKeyedItem(aetype::KeyDirectObject, specifier);
    event.putKeyedItem(fourCC("data"), value);
    return send(event);
}

Reply IPhotoScriptingTest::count(const AEDescriptor& container, FourCharCode elementClass)
{
    AEDescriptor event = appleEvent(fourCC("core"), fourCC("cnte"));
    if (container.type() != aetype::Null)
        event.putKeyedItem(aetype::KeyDirectObject, container);
    event.putKeyedItem(fourCC("kocl"), typeCode(elementClass));
    return send(event);
}

standin::Id IPhotoScriptingTest::photoKey(const QString& name)
{
    for (const standin::ContentsPhoto& photo : m_database->contents().photos) {
        if (photo.name == name)
            return photo.id;
    }
    ADD_FAILURE() << "no photo " << name.toStdString();
    return 0;
}

AEDescriptor IPhotoScriptingTest::photoNamed(const QString& name)
{
    return element(code::Photo, fourCC("ID  "), integer(photoKey(name) + IPhotoUniqueIDOffset));
}

standintest::ReadBack IPhotoScriptingTest::closeAndReadBack()
{
    if (m_process) {
        EXPECT_EQ(m_process->quit(), 0);
    } else {
        waitForImportToEnd();
        m_database->close();
    }
    return readBack(m_libraryPath);
}

bool IPhotoScriptingTest::waitForImportToEnd()
{
    return platform::runMainLoopUntil([this] { return !m_scripting->application().importing(); }, std::chrono::seconds(60));
}

std::string setupName(const ::testing::TestParamInfo<ScriptingSetup>& info)
{
    QString name = QStringLiteral("iPhoto") + info.param.version.version + (info.param.overTheBus ? QStringLiteral("OverTheBus") : QString());
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return name.toStdString();
}

::testing::internal::ParamGenerator<ScriptingSetup> scriptingSetups(bool overTheBus)
{
    const standin::LibraryVersion iPhoto8{standin::LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};
    const standin::LibraryVersion iPhoto9{standin::LibraryFormat::IPhoto9, QStringLiteral("9.4.3")};
    if (!overTheBus)
        return ::testing::Values(ScriptingSetup{iPhoto8, false}, ScriptingSetup{iPhoto9, false});
    return ::testing::Values(ScriptingSetup{iPhoto8, false}, ScriptingSetup{iPhoto9, false}, ScriptingSetup{iPhoto8, true},
                             ScriptingSetup{iPhoto9, true});
}

} // namespace iphototest
