#pragma once

// A scope bar: a horizontal bar of groups, each a label followed by toggle
// buttons, under a search field. A group lets one item be selected at a time
// or several. Everything the bar shows comes from its delegate: the number of
// groups, each group's item identifiers, label, selection mode and item
// titles, and the items selected when the bar is (re)loaded. When the user
// changes an item's selected state the bar reports it to the delegate; in a
// one-at-a-time group only the item that becomes selected is reported (the
// one that loses its selection is not, and pressing the selected item changes
// nothing). Selecting by code (setSelected()) reports nothing.
//
// reloadData() asks the delegate again after the groups changed. sizeToFit()
// keeps the width and takes the bar's height, the same with or without
// groups, so the window's tiling can reserve the slot before the bar is
// filled. Groups are addressed by index.
//
// The delegate is not owned and must outlive the bar or be cleared first.
// Main thread.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace platform {

class ScopeBar;

enum class ScopeBarSelectionMode {
    One = 0,
    Several = 1,
};

class ScopeBarDelegate
{
public:
    virtual ~ScopeBarDelegate();

    virtual int scopeBarNumberOfGroups(ScopeBar& bar) = 0;
    virtual QStringList scopeBarItemIdentifiersForGroup(ScopeBar& bar, int group) = 0;
    virtual QString scopeBarTitleOfItem(ScopeBar& bar, const QString& identifier, int group) = 0;
    // No label by default.
    virtual QString scopeBarLabelOfGroup(ScopeBar& bar, int group);
    // One at a time by default.
    virtual ScopeBarSelectionMode scopeBarSelectionModeOfGroup(ScopeBar& bar, int group);
    // The items selected when the bar loads; none by default. A one-at-a-time
    // group takes the first of them that it has.
    virtual QStringList scopeBarInitiallySelectedItemsOfGroup(ScopeBar& bar, int group);
    // The user changed the item's selected state. Nothing by default.
    virtual void scopeBarSelectedStateChanged(ScopeBar& bar, bool selected, const QString& identifier, int group);
};

class ScopeBar : public QWidget
{
public:
    explicit ScopeBar(QWidget* parent = nullptr);
    ~ScopeBar() override;

    ScopeBarDelegate* delegate() const { return m_delegate; }
    // Sets the delegate and reloads.
    void setDelegate(ScopeBarDelegate* delegate);

    // Rebuilds the groups from the delegate's answers.
    void reloadData();
    // Keeps the width, takes the bar's height.
    void sizeToFit();

    int numberOfGroups() const { return static_cast<int>(m_groups.size()); }
    QStringList itemIdentifiersOfGroup(int group) const;
    QStringList selectedItemsOfGroup(int group) const;
    bool isItemSelected(const QString& identifier, int group) const;
    // Selects or deselects an item without a report; selecting one in a
    // one-at-a-time group deselects the others. Unknown items are ignored.
    void setSelected(bool selected, const QString& identifier, int group);

    // The item's button (null when there is none), for accessibility and tests.
    QAbstractButton* buttonForItem(const QString& identifier, int group) const;
    QLabel* labelOfGroup(int group) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Item {
        QString identifier;
        QAbstractButton* button = nullptr;
    };
    struct Group {
        ScopeBarSelectionMode mode = ScopeBarSelectionMode::One;
        QLabel* label = nullptr;
        std::vector<Item> items;
    };

    void clearGroups();
    void userClicked(int group, int item, bool checked);
    const Item* findItem(const QString& identifier, int group) const;
    int barHeight() const;

    ScopeBarDelegate* m_delegate = nullptr;
    QHBoxLayout* m_layout = nullptr;
    std::vector<Group> m_groups;
    std::vector<QWidget*> m_separators;
};

} // namespace platform
