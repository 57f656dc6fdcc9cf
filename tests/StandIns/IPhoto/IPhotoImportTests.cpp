// The iPhoto stand-in's import, in process: answered at once, 'impo' true
// until the files are in; duplicates of the library's photos skipped; loose
// files split by capture day unless "AutoSplitNonCameraImport" is "NO";
// missing paths skipped while the rest imports.

#include "tests/StandIns/IPhoto/IPhotoScriptingTestSupport.h"

#include "tests/fixtures/LibraryDescription.h"

#include "StandIns/Host/HostInterface.h"
#include "StandIns/Host/HostRuntime.h"
#include "StandIns/iPhoto/IPPhotoObjCProxy.h"
#include "StandIns/iPhoto/ImportSession2.h"
#include "StandIns/iPhoto/ScriptError.h"

#include "Platform/AppleEvents/AETypes.h"

using namespace iphototest;
namespace aetype = platform::aetype;

// An import session that imports duplicates, as a host patched to skip the
// duplicate check does.
class ImportingImportSession : public iphotostandin::ImportSession2
{
    PLATFORM_OBJECT(ImportingImportSession, iphotostandin::ImportSession2)
public:
    bool importsDuplicate(const platform::Value&, const platform::Value& existing)
    {
        m_existing = existing;
        return true;
    }
    static inline platform::Value m_existing;
};

const platform::Class& ImportingImportSession::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ImportingImportSession>(QStringLiteral("ImportingImportSession"))
            .factory()
            .method<&ImportingImportSession::importsDuplicate>(QStringLiteral("shouldImportDuplicateOfPhoto:existingPhoto:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ImportingImportSession);

namespace {

class IPhotoImport : public IPhotoScriptingTest
{
protected:
    Reply import(const QStringList& paths)
    {
        AEDescriptor event = appleEvent(fourCC("core"), fourCC("cimp"));
        std::vector<AEDescriptor> items;
        for (const QString& path : paths)
            items.push_back(text(path));
        event.putKeyedItem(fourCC("impt"), list(items));
        event.putKeyedItem(fourCC("forc"), integer(1));
        return send(event);
    }
    bool importing() { return get(property(code::Importing)).result.type() == aetype::Boolean && flag(get(property(code::Importing))); }
    static bool flag(const Reply& reply)
    {
        std::uint8_t value = 0;
        reply.result.getData(&value, 1);
        return value != 0;
    }
};

INSTANTIATE_TEST_SUITE_P(Formats, IPhotoImport,
                         scriptingSetups(false), setupName);

} // namespace

// A duplicate of a library photo (same name, size and capture date) is left
// out, a file of the same name taken at another time is not, a missing path
// is skipped, and loose files of two days make two events.
TEST_P(IPhotoImport, skipsDuplicatesAndSplitsByDay)
{
    const QStringList fresh = dropFiles(QStringLiteral("Later"), {{QStringLiteral("pier.jpg"), fixtures::utcDate(2013, 5, 1, 10, 0)},
                                                                   {QStringLiteral("beach.jpg"), fixtures::utcDate(2013, 5, 2, 10, 0)}});
    const Reply answer = import({fresh[0], m_dropped[0], QStringLiteral("/nonexistent/photo.jpg"), fresh[1]});
    ASSERT_EQ(answer.errorNumber, 0) << answer.errorText.toStdString();
    EXPECT_TRUE(flag(get(property(code::Importing))));
    // Changes wait for the import.
    EXPECT_EQ(set(property(code::Name, photoNamed(QStringLiteral("dunes"))), text(QStringLiteral("x"))).errorNumber,
              iphotostandin::scripterror::Busy);
    ASSERT_TRUE(waitForImportToEnd());
    EXPECT_FALSE(flag(get(property(code::Importing))));

    EXPECT_EQ(count(AEDescriptor(), code::Photo).resultInteger(), 5);
    EXPECT_EQ(count(AEDescriptor(), code::Event).resultInteger(), 3);
    const QStringList skipped = m_scripting->application().lastImport().skipped;
    ASSERT_EQ(skipped.size(), 2) << skipped.join(u'\n').toStdString();
    EXPECT_TRUE(skipped[0].startsWith(m_dropped[0] + QStringLiteral(": duplicates"))) << skipped[0].toStdString();
    EXPECT_TRUE(skipped[1].startsWith(QStringLiteral("/nonexistent/photo.jpg:"))) << skipped[1].toStdString();
    // The newest event is the last one, as Varnel finds it.
    const Reply last = get(property(code::Name, element(code::Photo, fourCC("indx"), ordinal(fourCC("all ")),
                                                        element(code::Event, fourCC("indx"), integer(-1)))));
    EXPECT_EQ(last.resultTexts(), QStringList{QStringLiteral("beach")});
}

TEST_P(IPhotoImport, oneEventWhenSplittingIsOff)
{
    m_defaults[QStringLiteral("AutoSplitNonCameraImport")] = platform::Value(QStringLiteral("NO"));
    const QStringList fresh = dropFiles(QStringLiteral("Later"), {{QStringLiteral("pier.jpg"), fixtures::utcDate(2013, 5, 1, 10, 0)},
                                                                   {QStringLiteral("quay.jpg"), fixtures::utcDate(2013, 5, 2, 10, 0)}});
    ASSERT_EQ(import(fresh).errorNumber, 0);
    ASSERT_TRUE(waitForImportToEnd());
    EXPECT_EQ(count(AEDescriptor(), code::Event).resultInteger(), 2);
    EXPECT_EQ(count(element(code::Event, fourCC("indx"), integer(-1)), code::Photo).resultInteger(), 2);
}

// Only missing paths: the import still ends, with nothing new.
TEST_P(IPhotoImport, endsWhenNoPathExists)
{
    ASSERT_EQ(import({QStringLiteral("/nonexistent/a.jpg")}).errorNumber, 0);
    ASSERT_TRUE(waitForImportToEnd());
    EXPECT_FALSE(flag(get(property(code::Importing))));
    EXPECT_EQ(count(AEDescriptor(), code::Photo).resultInteger(), 3);
}

// When the host's import session says yes, the duplicate comes in, and the
// session was shown the library's photo it duplicates.
TEST_P(IPhotoImport, importsDuplicatesTheImportSessionAccepts)
{
    m_scripting->setImportSessionClass(QStringLiteral("ImportingImportSession"));
    ASSERT_EQ(import({m_dropped[0]}).errorNumber, 0);
    ASSERT_TRUE(waitForImportToEnd());
    EXPECT_EQ(count(AEDescriptor(), code::Photo).resultInteger(), 4);
    const auto existing = ImportingImportSession::m_existing.objectAs<iphotostandin::IPPhotoObjCProxy>();
    ASSERT_NE(existing, nullptr);
    EXPECT_EQ(existing->name(), QStringLiteral("beach"));
    ImportingImportSession::m_existing = platform::Value();
}

namespace {

VarnHostValue* importDuplicateAnswersYes(void*, const VarnHostValue*, const VarnHostValue* const*, size_t)
{
    return standinhost::hostInterface()->makeBoolean(1);
}

} // namespace

// A plug-in that replaced ImportSession2's duplicate check through the host
// table: the import takes the duplicate; once the host's check is back, the
// next duplicate is left out again.
TEST_P(IPhotoImport, aReplacedDuplicateCheckImportsTheDuplicate)
{
    standinhost::HostRuntime::resetForTesting();
    const VarnHostImplementation* hostCheck = standinhost::hostInterface()->replaceMethod(
        "ImportSession2", VarnHostInstanceMethod, "shouldImportDuplicateOfPhoto:existingPhoto:", &importDuplicateAnswersYes, nullptr);
    ASSERT_NE(hostCheck, nullptr);
    ASSERT_EQ(import({m_dropped[0]}).errorNumber, 0);
    ASSERT_TRUE(waitForImportToEnd());
    EXPECT_EQ(count(AEDescriptor(), code::Photo).resultInteger(), 4);
    EXPECT_TRUE(m_scripting->application().lastImport().skipped.isEmpty());

    standinhost::HostRuntime::resetForTesting();
    ASSERT_EQ(import({m_dropped[1]}).errorNumber, 0);
    ASSERT_TRUE(waitForImportToEnd());
    EXPECT_EQ(count(AEDescriptor(), code::Photo).resultInteger(), 4);
    EXPECT_EQ(m_scripting->application().lastImport().skipped.size(), 1);
}
