// The settings the update framework keeps: the profile choice carried over
// from an earlier release never leads to a system profile being sent, with
// or without a compatibility check running.

#include "UpdateTestFixture.h"

namespace updatetest {
namespace settingstests {

TEST_F(UpdaterFixture, theProfileChoiceNeverSendsAProfile)
{
    defaults->setBool(true, ZRAppcastUpdater::sendsSystemProfileKey());
    defaults->setBool(true, ZRAppcastUpdater::legacyIncludeSystemProfileKey());
    EXPECT_FALSE(updater->sendsSystemProfile());
    setFeed({});
    ModalTestHook hook;
    EXPECT_TRUE(updater->checkCompatibilityOfVersion(QStringLiteral("9.5"), QStringLiteral("varn"), QStringLiteral("iPhoto")));
    EXPECT_FALSE(updater->sendsSystemProfile());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front(), QStringLiteral("/feed.xml"));
}

} // namespace settingstests
} // namespace updatetest
