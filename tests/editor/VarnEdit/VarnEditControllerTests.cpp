// VarnEdit's controller on a clock the test moves by hand: it quits 5
// seconds after launching or after the last open request, whichever is
// later, and accepts every path, never touching a file.

#include "editor/VarnEdit/VarnEditController.h"

#include "support/TestSupport.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <map>

namespace {

// Timers that fire when the test moves the time past them.
class ManualClock final : public VarnEditClock
{
public:
    Token schedule(double seconds, std::function<void()> fire) override
    {
        const Token token = m_next++;
        m_timers[token] = {m_now + seconds, std::move(fire)};
        return token;
    }
    void cancel(Token token) override { m_timers.erase(token); }

    // Moves to `seconds` after the start, firing what falls due on the way, in order.
    void advanceTo(double seconds)
    {
        for (;;) {
            auto due = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (it->second.at <= seconds && (due == m_timers.end() || it->second.at < due->second.at))
                    due = it;
            }
            if (due == m_timers.end())
                break;
            m_now = due->second.at;
            std::function<void()> fire = std::move(due->second.fire);
            m_timers.erase(due);
            fire();
        }
        m_now = seconds;
    }
    double now() const { return m_now; }
    std::size_t pending() const { return m_timers.size(); }

private:
    struct Timer
    {
        double at;
        std::function<void()> fire;
    };
    Token m_next = 1;
    double m_now = 0;
    std::map<Token, Timer> m_timers;
};

} // namespace

// Each row: open requests at given times after launch; the controller asks
// to quit once, 5 seconds after the launch or the last request.
TEST(VarnEditController, quitsFiveSecondsAfterLaunchOrTheLastRequest)
{
    const struct
    {
        const char* what;
        std::vector<double> requests; // seconds after launch
        double quitsAt;
    } cases[] = {
        {"no file", {}, 5.0},
        {"a request at 4 s", {4.0}, 9.0},
        {"a request at launch", {0.0}, 5.0},
        {"several in quick succession", {1.0, 1.1, 1.2, 2.5}, 7.5},
        {"one after another quiet spell", {3.0, 7.9}, 12.9},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        auto clock = std::make_shared<ManualClock>();
        std::vector<double> quits;
        VarnEditController controller(clock, [&] { quits.push_back(clock->now()); });
        controller.applicationDidFinishLaunching();
        EXPECT_TRUE(controller.hasQuitTimer());
        for (double at : row.requests) {
            clock->advanceTo(at);
            ASSERT_TRUE(quits.empty()) << "quit before the request at " << at;
            EXPECT_TRUE(controller.applicationOpenFile(QStringLiteral("/photos/IMG_%1.jpg").arg(at)));
            EXPECT_EQ(clock->pending(), 1u) << "one timer, re-armed";
        }
        clock->advanceTo(row.quitsAt - 0.001);
        EXPECT_TRUE(quits.empty());
        clock->advanceTo(row.quitsAt + 60);
        ASSERT_EQ(quits.size(), 1u);
        EXPECT_DOUBLE_EQ(quits.front(), row.quitsAt);
        EXPECT_FALSE(controller.hasQuitTimer());
        EXPECT_EQ(controller.openRequests(), static_cast<int>(row.requests.size()));
    }
}

// Any path is accepted and nothing is opened, read or changed: a missing
// path stays missing, a file keeps its bytes and its modification date.
TEST(VarnEditController, acceptsEveryPathWithoutTouchingIt)
{
    testsupport::TemporaryFolder folder;
    const QString existing = folder.filePath(QStringLiteral("IMG_1.jpg"));
    testsupport::writeFile(existing, "edited image");
    const QDateTime modified = QFileInfo(existing).lastModified();
    const QString unreadable = folder.filePath(QStringLiteral("locked.jpg"));
    testsupport::writeFile(unreadable, "locked");
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);

    auto clock = std::make_shared<ManualClock>();
    int quits = 0;
    VarnEditController controller(clock, [&] { ++quits; });
    controller.applicationDidFinishLaunching();
    for (const QString& path : {existing, folder.filePath(QStringLiteral("nowhere/missing.tif")), unreadable, folder.path(), QString()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(controller.applicationOpenFile(path));
    }
    EXPECT_EQ(testsupport::readFile(existing), "edited image");
    EXPECT_EQ(QFileInfo(existing).lastModified(), modified);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("nowhere"))));
    clock->advanceTo(10);
    EXPECT_EQ(quits, 1);
}
