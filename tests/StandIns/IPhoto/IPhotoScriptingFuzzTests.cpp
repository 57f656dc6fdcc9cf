// Specifiers and events a peer puts together at random (seeded, so a
// failure repeats): the scripting engine answers each, with a result or an
// error number, and never crashes or lets an exception out.

#include "tests/StandIns/IPhoto/IPhotoScriptingTestSupport.h"

#include "Platform/AppleEvents/AETypes.h"

#include <random>

using namespace iphototest;
namespace aetype = platform::aetype;

namespace {

class IPhotoScriptingFuzz : public IPhotoScriptingTest
{
protected:
    std::mt19937 m_random{20261215};

    template <typename T>
    const T& pick(const std::vector<T>& items)
    {
        return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(m_random)];
    }

    AEDescriptor randomData()
    {
        switch (std::uniform_int_distribution<int>(0, 6)(m_random)) {
        case 0:
            return integer(std::uniform_int_distribution<std::int64_t>(-5, 5)(m_random));
        case 1:
            return integer((std::int64_t(1) << 32) + std::uniform_int_distribution<std::int64_t>(0, 20)(m_random));
        case 2:
            return text(pick(std::vector<QString>{QStringLiteral("Best"), QStringLiteral("beach"), QString(), QStringLiteral("Sea")}));
        case 3:
            return ordinal(pick(std::vector<FourCharCode>{fourCC("all "), fourCC("firs"), fourCC("last"), fourCC("midd"), fourCC("zzzz")}));
        case 4:
            return typeCode(pick(std::vector<FourCharCode>{code::Name, code::Path, fourCC("pALL"), code::UniqueID, fourCC("zzzz")}));
        case 5:
            return AEDescriptor::create(aetype::Data, "\x01\x02\x03", 3);
        default:
            return list({integer(1), text(QStringLiteral("x"))});
        }
    }

    AEDescriptor randomSpecifier(int depth)
    {
        if (depth == 0 || std::uniform_int_distribution<int>(0, 3)(m_random) == 0)
            return pick(std::vector<AEDescriptor>{AEDescriptor(), text(QStringLiteral("not a specifier")), integer(3)});
        const FourCharCode cls = pick(std::vector<FourCharCode>{code::Album, code::Photo, code::Event, code::Keyword, fourCC("prop"),
                                                                fourCC("capp"), fourCC("zzzz")});
        const FourCharCode form = pick(std::vector<FourCharCode>{fourCC("indx"), fourCC("name"), fourCC("ID  "), fourCC("prop"),
                                                                 fourCC("test"), fourCC("rang")});
        AEDescriptor specifier = element(cls, form, randomData(), randomSpecifier(depth - 1));
        // Now and then a part is missing.
        if (std::uniform_int_distribution<int>(0, 9)(m_random) == 0)
            specifier.deleteKeyedItem(pick(std::vector<FourCharCode>{aetype::KeyData, aetype::KeyForm, aetype::KeyContainer}));
        return specifier;
    }
};

INSTANTIATE_TEST_SUITE_P(Formats, IPhotoScriptingFuzz,
                         scriptingSetups(false), setupName);

} // namespace

TEST_P(IPhotoScriptingFuzz, randomEventsAreAnsweredWithoutCrashing)
{
    const std::vector<std::pair<FourCharCode, FourCharCode>> events = {
        {fourCC("core"), fourCC("getd")}, {fourCC("core"), fourCC("setd")}, {fourCC("core"), fourCC("cnte")},
        {fourCC("iPho"), fourCC("isal")}, {fourCC("iPho"), fourCC("remv")}, {fourCC("iPho"), fourCC("iadd")},
        {fourCC("iPho"), fourCC("akwd")}, {fourCC("iPho"), fourCC("geoc")}, {fourCC("Varn"), fourCC("ADD ")},
    };
    int answered = 0;
    for (int i = 0; i < 1500; ++i) {
        const auto& [eventClass, eventID] = pick(events);
        AEDescriptor event = appleEvent(eventClass, eventID);
        if (std::uniform_int_distribution<int>(0, 5)(m_random) != 0)
            event.putKeyedItem(aetype::KeyDirectObject, randomSpecifier(4));
        for (const FourCharCode key : {fourCC("data"), fourCC("kocl"), fourCC("from"), fourCC("insh"), fourCC("strg"), fourCC("rtyp")}) {
            if (std::uniform_int_distribution<int>(0, 2)(m_random) == 0)
                event.putKeyedItem(key, std::uniform_int_distribution<int>(0, 1)(m_random) ? randomSpecifier(2) : randomData());
        }
        const Reply reply = send(event);
        if (reply.errorNumber != 0) {
            EXPECT_FALSE(reply.errorText.isEmpty()) << "error " << reply.errorNumber << " without text for " << event.print().toStdString();
        }
        ++answered;
    }
    EXPECT_EQ(answered, 1500);
    // The scripting still answers.
    EXPECT_EQ(get(property(code::Name)).resultText(), QStringLiteral("iPhoto"));
}
