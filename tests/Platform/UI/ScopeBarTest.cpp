// The scope bar: groups built from its delegate's answers, one or several
// items selected per group, reports of what the user changed (in a
// one-at-a-time group only the item turned on), selection by code without a
// report, reloading after the groups changed, and an empty bar that keeps
// its height. Offscreen.

#include "Platform/UI/ScopeBar.h"

#include "support/TestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace scopebartest {

struct GroupSpec {
    QString label;
    platform::ScopeBarSelectionMode mode = platform::ScopeBarSelectionMode::One;
    QStringList items;
    QStringList selected;
};

struct Report {
    bool selected;
    QString identifier;
    int group;
    bool operator==(const Report&) const = default;
};

class Delegate : public platform::ScopeBarDelegate
{
public:
    int scopeBarNumberOfGroups(platform::ScopeBar&) override { return static_cast<int>(groups.size()); }
    QStringList scopeBarItemIdentifiersForGroup(platform::ScopeBar&, int group) override { return groups.at(group).items; }
    QString scopeBarTitleOfItem(platform::ScopeBar&, const QString& identifier, int group) override
    {
        return QStringLiteral("%1 %2").arg(group).arg(identifier);
    }
    QString scopeBarLabelOfGroup(platform::ScopeBar&, int group) override { return groups.at(group).label; }
    platform::ScopeBarSelectionMode scopeBarSelectionModeOfGroup(platform::ScopeBar&, int group) override
    {
        return groups.at(group).mode;
    }
    QStringList scopeBarInitiallySelectedItemsOfGroup(platform::ScopeBar&, int group) override
    {
        return groups.at(group).selected;
    }
    void scopeBarSelectedStateChanged(platform::ScopeBar&, bool selected, const QString& identifier, int group) override
    {
        reports.push_back({selected, identifier, group});
    }

    std::vector<GroupSpec> groups;
    std::vector<Report> reports;
};

constexpr auto OneMode = platform::ScopeBarSelectionMode::One;
constexpr auto SeveralMode = platform::ScopeBarSelectionMode::Several;

struct Fixture {
    explicit Fixture(std::vector<GroupSpec> groups)
    {
        delegate.groups = std::move(groups);
        bar.resize(600, 0);
        bar.setDelegate(&delegate);
        bar.sizeToFit();
        bar.show();
    }
    void click(const QString& identifier, int group)
    {
        QAbstractButton* button = bar.buttonForItem(identifier, group);
        ASSERT_NE(button, nullptr) << identifier.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    Delegate delegate;
    platform::ScopeBar bar;
};

struct Case {
    const char* name;
    std::vector<GroupSpec> groups;
    std::function<void(Fixture&)> act;
    // Per group, the selected items afterwards.
    std::vector<QStringList> selected;
    std::vector<Report> reports;
    // Per group, the items afterwards (when the case reloads).
    std::vector<QStringList> items = {};
};

const GroupSpec Where{QStringLiteral("Search:"), OneMode, {QStringLiteral("here"), QStringLiteral("everywhere")},
                      {QStringLiteral("here")}};
const GroupSpec Keys{QStringLiteral("Keys:"), SeveralMode, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                     {QStringLiteral("a"), QStringLiteral("c")}};

TEST(ScopeBar, SelectionReportsAndReloadAsATable)
{
    const std::vector<Case> cases = {
        {"loads the selection at start: one per one-at-a-time group, several where allowed",
         {Where, Keys}, [](Fixture&) {}, {{"here"}, {"a", "c"}}, {}},
        {"a one-at-a-time group takes only the first selected item it has",
         {{QString(), OneMode, {"x", "y"}, {"gone", "y", "x"}}}, [](Fixture&) {}, {{"y"}}, {}},
        {"the user turning an item on in a one-at-a-time group reports that item only",
         {Where, Keys}, [](Fixture& f) { f.click("everywhere", 0); }, {{"everywhere"}, {"a", "c"}},
         {{true, "everywhere", 0}}},
        {"pressing the selected item of a one-at-a-time group changes and reports nothing",
         {Where}, [](Fixture& f) { f.click("here", 0); }, {{"here"}}, {}},
        {"in a several group the user turns items on and off, each reported",
         {Where, Keys}, [](Fixture& f) { f.click("b", 1); f.click("a", 1); }, {{"here"}, {"b", "c"}},
         {{true, "b", 1}, {false, "a", 1}}},
        {"selecting by code reports nothing and keeps one item in a one-at-a-time group",
         {Where, Keys},
         [](Fixture& f) {
             f.bar.setSelected(true, "everywhere", 0);
             f.bar.setSelected(true, "b", 1);
             f.bar.setSelected(false, "c", 1);
             f.bar.setSelected(true, "unknown", 1);
             f.bar.setSelected(true, "a", 7);
         },
         {{"everywhere"}, {"a", "b"}}, {}},
        {"reload after the groups changed asks the delegate again",
         {Where, Keys},
         [](Fixture& f) {
             f.delegate.groups = {Keys, {QStringLiteral("Where:"), OneMode, {"there"}, {"there"}}};
             f.bar.reloadData();
             f.click("b", 0);
         },
         {{"a", "b", "c"}, {"there"}}, {{true, "b", 0}}, {{"a", "b", "c"}, {"there"}}},
        {"a report that reloads the bar from the delegate is safe",
         {Where},
         [](Fixture& f) {
             f.click("everywhere", 0);
             f.delegate.groups[0].selected = {"everywhere"};
             f.bar.reloadData();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             f.click("here", 0);
         },
         {{"here"}}, {{true, "everywhere", 0}, {true, "here", 0}}},
        {"a group without items and no groups at all leave an empty bar",
         {{QStringLiteral("Nothing:"), OneMode, {}, {"x"}}},
         [](Fixture& f) {
             f.delegate.groups.clear();
             f.bar.reloadData();
         },
         {}, {}, {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.groups);
        const int height = f.bar.height();
        c.act(f);
        ASSERT_EQ(f.bar.numberOfGroups(), static_cast<int>(c.selected.size()));
        for (int group = 0; group < f.bar.numberOfGroups(); ++group) {
            EXPECT_EQ(f.bar.selectedItemsOfGroup(group), c.selected[group]) << "group " << group;
            if (!c.items.empty()) {
                EXPECT_EQ(f.bar.itemIdentifiersOfGroup(group), c.items[group]) << "group " << group;
            }
        }
        EXPECT_EQ(f.delegate.reports, c.reports);
        // The tiling slot does not depend on what the bar holds.
        f.bar.sizeToFit();
        EXPECT_EQ(f.bar.height(), height);
        EXPECT_GT(height, 10);
        EXPECT_EQ(f.bar.width(), 600);
    }
}

// Titles and labels come from the delegate; a group without items has its label only.
TEST(ScopeBar, ShowsTheDelegatesTitlesAndLabels)
{
    Fixture f({Where, {QStringLiteral("Empty:"), OneMode, {}, {}}});
    ASSERT_EQ(f.bar.numberOfGroups(), 2);
    EXPECT_EQ(f.bar.buttonForItem("everywhere", 0)->text(), QStringLiteral("0 everywhere"));
    EXPECT_EQ(f.bar.labelOfGroup(0)->text(), QStringLiteral("Search:"));
    EXPECT_EQ(f.bar.labelOfGroup(1)->text(), QStringLiteral("Empty:"));
    EXPECT_TRUE(f.bar.itemIdentifiersOfGroup(1).isEmpty());
    EXPECT_EQ(f.bar.buttonForItem("everywhere", 1), nullptr);
}

class SearchDelegate : public Delegate
{
public:
    QString scopeBarTitleOfItem(platform::ScopeBar&, const QString& identifier, int) override
    {
        return titles.value(identifier, identifier);
    }
    QHash<QString, QString> titles;
};

TEST(ScopeBar, Screenshot)
{
    testsupport::ScreenshotLook look;
    SearchDelegate delegate;
    delegate.groups = {
        {QStringLiteral("Search:"), OneMode, {"selectedLibrary", "allLibraries"}, {"selectedLibrary"}},
        {QStringLiteral("Key:"), OneMode, {"all", "name", "keywordsString", "comment", "eventName", "placeName"}, {"all"}},
    };
    delegate.titles = {{"selectedLibrary", "Family"}, {"allLibraries", "All Libraries"}, {"all", "All"},
                       {"name", "Name"}, {"keywordsString", "Keywords"}, {"comment", "Comment"},
                       {"eventName", "Event"}, {"placeName", "Place"}};
    platform::ScopeBar bar;
    bar.resize(760, 0);
    bar.setDelegate(&delegate);
    bar.sizeToFit();
    bar.show();
    QTest::mouseClick(bar.buttonForItem("name", 1), Qt::LeftButton);
    ASSERT_EQ(delegate.reports, (std::vector<Report>{{true, "name", 1}}));
    // The titles fit their buttons.
    for (const QString& id : bar.itemIdentifiersOfGroup(0) + bar.itemIdentifiersOfGroup(1))
        for (int group = 0; group < 2; ++group)
            if (QAbstractButton* button = bar.buttonForItem(id, group)) {
                EXPECT_LE(button->sizeHint().width(), button->width()) << id.toStdString();
            }
    testsupport::writeScreenshot(&bar, QStringLiteral("scope-bar"));
}

} // namespace scopebartest
