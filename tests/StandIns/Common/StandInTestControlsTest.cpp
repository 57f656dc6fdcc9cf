// The test controls' description: what parses, what is refused, and which
// event or passage each rule meets.

#include "StandIns/Common/StandInTestControls.h"

#include <gtest/gtest.h>

using standin::StandInTestControls;
using Action = StandInTestControls::Action;
using platform::fourCC;

TEST(StandInTestControlsTest, DescriptionsThatDoNotParseAreRefusedWithTheReason)
{
    const struct Row
    {
        const char* text;
        const char* reason; // a part of the reason given
    } rows[] = {
        {"event core/getd 0 kill", "bad count"},
        {"event core/getd -1 kill", "bad count"},
        {"event core/getd two kill", "bad count"},
        {"event core/getd +2 kill", "bad count"},
        {"event coregetd 1 kill", "bad event"},
        {"event core/get 1 kill", "bad event"},
        {"event core/getd 1", "an action is missing"},
        {"event core/getd 1 explode", "unknown action"},
        {"event core/getd 1 delay", "needs a number"},
        {"event core/getd 1 delay -5", "bad delay"},
        {"event core/getd 1 delay 5ms", "bad delay"},
        {"event core/getd 1 refuse 0", "bad status"},
        {"event core/getd 1 kill now", "unexpected"},
        {"point", "needs a name"},
        {"refuse-import", "needs a path"},
        {"quit-linger", "needs lock, names or both"},
        {"quit-linger all /tmp/held", "needs lock, names or both"},
        {"quit-linger lock", "needs a path"},
        {"on off", "unexpected"},
        {"events core/getd 1 kill", "unknown rule"},
        {"on; point quit 1 hang; bogus", "unknown rule \"bogus\""},
    };
    for (const Row& row : rows) {
        QString problem;
        EXPECT_FALSE(StandInTestControls::parse(QString::fromLatin1(row.text), &problem)) << row.text;
        EXPECT_TRUE(problem.contains(QString::fromLatin1(row.reason))) << row.text << ": " << problem.toStdString();
    }
}

TEST(StandInTestControlsTest, RulesMeetTheirEventsAndPointsByCount)
{
    QString problem;
    auto controls = StandInTestControls::parse(
        QStringLiteral(" on ;event core/getd 2 delay 250\n\nevent core/setd * refuse -10003;"
                       "point import.mid 3 kill; point quit 1 hang;refuse-import /tmp/a b/../c d.jpg "),
        &problem);
    ASSERT_TRUE(controls) << problem.toStdString();
    const auto getd = [&] { return controls->eventArrived(fourCC("core"), fourCC("getd")); };
    EXPECT_EQ(getd().action, Action::None) << "the first";
    const auto second = getd();
    EXPECT_EQ(second.action, Action::Delay);
    EXPECT_EQ(second.argument, 250);
    EXPECT_EQ(getd().action, Action::None) << "the third";
    for (int time = 0; time < 3; ++time) {
        const auto setd = controls->eventArrived(fourCC("core"), fourCC("setd"));
        EXPECT_EQ(setd.action, Action::Refuse) << "every one";
        EXPECT_EQ(setd.argument, -10003);
    }
    EXPECT_EQ(controls->eventArrived(fourCC("core"), fourCC("cnte")).action, Action::None);
    EXPECT_EQ(controls->pointReached(QStringLiteral("import.mid")).action, Action::None);
    EXPECT_EQ(controls->pointReached(QStringLiteral("import.mid")).action, Action::None);
    EXPECT_EQ(controls->pointReached(QStringLiteral("import.mid")).action, Action::Kill);
    EXPECT_EQ(controls->pointReached(QStringLiteral("quit")).action, Action::Hang);
    EXPECT_TRUE(controls->refusesImportOf(QStringLiteral("/tmp/c d.jpg"))) << "the path as cleaned, blanks kept";
    EXPECT_TRUE(controls->refusesImportOf(QStringLiteral("/tmp//c d.jpg")));
    EXPECT_FALSE(controls->refusesImportOf(QStringLiteral("/tmp/c d.JPG")));
    EXPECT_FALSE(controls->refusesImportOf(QStringLiteral("/tmp/a b/c d.jpg")));
    EXPECT_FALSE(controls->refusesImportOf(QString()));

    EXPECT_FALSE(controls->quitLinger());

    auto empty = StandInTestControls::parse(QString(), &problem);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->eventArrived(fourCC("core"), fourCC("getd")).action, Action::None);
}

// What a going-away application holds, and while which file is there: the
// rest of the rule, blanks included; the last rule wins.
TEST(StandInTestControlsTest, QuitLingerNamesWhatIsHeldAndTheFile)
{
    using Holds = StandInTestControls::LingerHolds;
    const struct Row
    {
        const char* text;
        Holds holds;
        const char* path;
    } rows[] = {
        {"quit-linger lock /tmp/held", Holds::Lock, "/tmp/held"},
        {"on; quit-linger names  /tmp/a lock b ", Holds::Names, "/tmp/a lock b"},
        {"quit-linger lock /tmp/first; quit-linger both /tmp/second", Holds::Both, "/tmp/second"},
    };
    for (const Row& row : rows) {
        QString problem;
        const auto controls = StandInTestControls::parse(QString::fromLatin1(row.text), &problem);
        ASSERT_TRUE(controls) << row.text << ": " << problem.toStdString();
        const auto linger = controls->quitLinger();
        ASSERT_TRUE(linger) << row.text;
        EXPECT_EQ(linger->holds, row.holds) << row.text;
        EXPECT_EQ(linger->path, QString::fromLatin1(row.path)) << row.text;
    }
}
