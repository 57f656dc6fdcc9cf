// The main window: modifier keys revalidate its toolbar at once, and its
// saved geometry and state come back from the user defaults, after which its
// delegate hears of it when it asks to.

#include "Varnel/Source/Shell/VLHeaderView.h"
#include "Varnel/Source/Shell/VLMainWindow.h"
#include "Varnel/Source/Shell/VLMainWindowDelegate.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/ToolbarDelegate.h"
#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vlmainwindowtest {

// Takes "removeLibrary:" and counts how often the toolbar asks about it.
class Validator : public platform::Object
{
    PLATFORM_OBJECT(Validator, platform::Object)

public:
    void removeLibrary(const platform::Value&) {}
    bool validateToolbarItem(platform::UserInterfaceItem*)
    {
        ++validations;
        return true;
    }
    int validations = 0;
};

const platform::Class& Validator::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Validator>(QStringLiteral("VLMainWindowTestValidator"))
                                         .method<&Validator::removeLibrary>(QStringLiteral("removeLibrary:"))
                                         .method<&Validator::validateToolbarItem>(QStringLiteral("validateToolbarItem:")));
    return cls;
}

// A toolbar of one item, "removeLibrary", aimed at the validator.
class StubToolbarDelegate : public platform::ToolbarDelegate
{
public:
    explicit StubToolbarDelegate(Validator& validator)
        : m_validator(validator)
    {
    }
    QStringList toolbarDefaultItemIdentifiers(platform::Toolbar&) override { return {QStringLiteral("removeLibrary")}; }
    QStringList toolbarAllowedItemIdentifiers(platform::Toolbar&) override { return {QStringLiteral("removeLibrary")}; }
    platform::ToolbarItem* toolbar(platform::Toolbar&, const QString& identifier, bool) override
    {
        auto* item = new platform::ToolbarItem(identifier);
        item->setLabel(QStringLiteral("Remove Library"));
        auto& userItem = platform::UserInterfaceItem::of(item);
        userItem.setAction(QStringLiteral("removeLibrary:"));
        userItem.setTarget(&m_validator);
        return item;
    }

private:
    Validator& m_validator;
};

class Delegate : public platform::Object, public VLMainWindowDelegate
{
public:
    void windowFinishedRestoringState(VLMainWindow& window) override { restoredWindows.push_back(&window); }
    std::vector<VLMainWindow*> restoredWindows;
};

void sendKey(QWidget* receiver, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, type == QEvent::KeyPress ? Qt::NoModifier : Qt::AltModifier);
    QApplication::sendEvent(receiver, &event);
}

TEST(VLMainWindow, altPressedAndReleasedRevalidatesTheToolbarTwiceWithoutTheMouse)
{
    Validator validator;
    StubToolbarDelegate toolbarDelegate(validator);
    VLMainWindow window;
    auto* header = new VLHeaderView;
    window.setCentralWidget(header);
    auto* field = new QLineEdit(header);
    auto* toolbar = new platform::Toolbar(QStringLiteral("MainWindow"));
    toolbar->setDelegate(&toolbarDelegate);
    platform::Toolbar::setToolbarOfWindow(&window, toolbar);
    VLMainWindow other;
    other.show();
    window.show();
    // Key events reach the focus widget of the active window.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(window.isActiveWindow());

    // Where the keyboard sends a key: the focus widget of the active window,
    // the window itself when nothing in it has the focus.
    const auto keyReceiver = [&]() -> QWidget* {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : &window;
    };
    const struct
    {
        const char* name;
        std::function<QWidget*()> receiver;
        int key;
        int expected;
    } rows[] = {
        {"Alt, sent to the field with the focus, heard once though it climbs to the window",
         [&] {
             field->setFocus();
             return keyReceiver();
         },
         Qt::Key_Alt, 2},
        {"Shift", keyReceiver, Qt::Key_Shift, 2},
        {"Control", keyReceiver, Qt::Key_Control, 2},
        {"Alt with nothing focused: at the window",
         [&] {
             field->clearFocus();
             return keyReceiver();
         },
         Qt::Key_Alt, 2},
        {"a letter is no modifier", keyReceiver, Qt::Key_A, 0},
        {"Alt in another window", [&] { return static_cast<QWidget*>(&other); }, Qt::Key_Alt, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* receiver = row.receiver();
        const int before = validator.validations;
        sendKey(receiver, QEvent::KeyPress, row.key);
        sendKey(receiver, QEvent::KeyRelease, row.key);
        EXPECT_EQ(validator.validations - before, row.expected);
    }
    toolbar->setDelegate(nullptr);
}

TEST(VLMainWindow, restoresItsSavedGeometryThenTellsADelegateThatAsks)
{
    auto delegate = std::make_shared<Delegate>();
    {
        VLMainWindow window;
        window.setFrameAutosaveName(QStringLiteral("MainWindow"));
        window.resize(812, 533);
        window.show();
        window.close();
    }
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()
                    ->objectForKey(QStringLiteral("NSWindow Frame MainWindow"))
                    .isDictionary());

    VLMainWindow window;
    window.setFrameAutosaveName(QStringLiteral("MainWindow"));
    window.setDelegate(delegate);
    ASSERT_TRUE(window.restoreStateFromUserDefaults());
    EXPECT_EQ(window.size(), QSize(812, 533));
    EXPECT_EQ(delegate->restoredWindows, std::vector<VLMainWindow*>{&window});

    auto plain = std::make_shared<platform::Object>();
    window.setDelegate(plain);
    EXPECT_TRUE(window.restoreStateFromUserDefaults()) << "a delegate that does not ask is not told";

    platform::UserDefaults::standardUserDefaults()->setObject(
        platform::Value(platform::ValueDictionary{{QStringLiteral("geometry"), platform::Value(QByteArray("garbage"))}}),
        QStringLiteral("NSWindow Frame MainWindow"));
    window.setDelegate(delegate);
    EXPECT_FALSE(window.restoreStateFromUserDefaults()) << "unreadable data restores nothing";
    EXPECT_EQ(delegate->restoredWindows.size(), 1u);
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("NSWindow Frame MainWindow"));
    EXPECT_FALSE(window.restoreStateFromUserDefaults());
}

} // namespace vlmainwindowtest
