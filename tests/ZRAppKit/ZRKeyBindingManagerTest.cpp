// Key bindings: event strings of real key events, the three dictionaries in
// order, added bindings, and what is not consumed, with key presses sent to
// a real widget that falls back to its own handling.

#include "ZRAppKit/ZRKeyBindingManager.h"
#include "ZRAppKit/ZRObjectKeyBindingAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Value.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using platform::Value;

namespace zrkeybindingtest {

// A pane that records the methods it receives; it has no "moveLeft:".
class Pane : public platform::Object
{
    PLATFORM_OBJECT(Pane, platform::Object)

public:
    QStringList received;
    void moveUp(const Value&) { received.append(QStringLiteral("moveUp:")); }
    void moveDown(const Value&) { received.append(QStringLiteral("moveDown:")); }
    void userMoveUp(const Value&) { received.append(QStringLiteral("userMoveUp:")); }
    void insertSpace(const Value&) { received.append(QStringLiteral("insertSpace:")); }
    void markAsKept(const Value&) { received.append(QStringLiteral("markAsKept:")); }
    void deleteBackward(const Value&) { received.append(QStringLiteral("deleteBackward:")); }
    void cancelOperation(const Value&) { received.append(QStringLiteral("cancelOperation:")); }
};

const platform::Class& Pane::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Pane>(QStringLiteral("KeyBindingTestPane"))
                                         .method<&Pane::moveUp>(QStringLiteral("moveUp:"))
                                         .method<&Pane::moveDown>(QStringLiteral("moveDown:"))
                                         .method<&Pane::userMoveUp>(QStringLiteral("userMoveUp:"))
                                         .method<&Pane::insertSpace>(QStringLiteral("insertSpace:"))
                                         .method<&Pane::markAsKept>(QStringLiteral("markAsKept:"))
                                         .method<&Pane::deleteBackward>(QStringLiteral("deleteBackward:"))
                                         .method<&Pane::cancelOperation>(QStringLiteral("cancelOperation:")));
    return cls;
}

// A view that asks the bindings first, with its pane as client, and keeps
// the keys they leave for its own handling.
class PaneView : public QWidget
{
public:
    PaneView(Pane& pane, ZRKeyBindingManager& manager) : m_pane(pane), m_manager(manager)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    int fallbacks = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_manager.handleKeyEvent(*event, m_pane, Value::fromObject(&m_pane)))
            return;
        ++fallbacks;
        QWidget::keyPressEvent(event);
    }

private:
    Pane& m_pane;
    ZRKeyBindingManager& m_manager;
};

// A key press and release as the window system delivers them.
void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

QString eventString(int key, Qt::KeyboardModifiers modifiers, const QString& text = QString())
{
    return ZRKeyBindingManager::stringForEvent(QKeyEvent(QEvent::KeyPress, key, modifiers, text));
}

// The main bundle is the program's resources; the user's dictionary lives in
// a private configuration folder.
class KeyBindings : public ::testing::Test
{
protected:
    KeyBindings()
        : m_previousConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        platform::Bundle::setMainBundlePath(testsupport::sourcePath(QStringLiteral("Varnel/Resources")));
    }
    ~KeyBindings() override
    {
        platform::Bundle::setMainBundlePath(QString());
        qputenv("XDG_CONFIG_HOME", m_previousConfig);
    }

    void writeUserBindings(const QByteArray& text)
    {
        const QString path = ZRKeyBindingManager::userKeyBindingsPath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        testsupport::writeFile(path, text);
    }

    testsupport::TemporaryFolder config;

private:
    QByteArray m_previousConfig;
};

TEST_F(KeyBindings, EventStringsOfRealKeys)
{
    const QChar ctrlA(0x0001);
    struct Row {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString expected;
    } rows[] = {
        {"plain letter", Qt::Key_A, Qt::NoModifier, "a", "a"},
        {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", "$A"},
        {"Ctrl+Shift+A: the letter, not a control character", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier,
         QString(ctrlA), "@$A"},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, QString(ctrlA), "@a"},
        {"Meta+Alt+A", Qt::Key_A, Qt::MetaModifier | Qt::AltModifier, QString(ctrlA), "^~a"},
        {"all four in order", Qt::Key_K, Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier,
         "", "@^~$K"},
        {"Alt letter from the layout", Qt::Key_E, Qt::AltModifier, "\u00e9", "~\u00e9"},
        {"space", Qt::Key_Space, Qt::NoModifier, " ", " "},
        {"up arrow", Qt::Key_Up, Qt::NoModifier, "", "\uF700"},
        {"shift down arrow", Qt::Key_Down, Qt::ShiftModifier, "", "$\uF701"},
        {"keypad left arrow", Qt::Key_Left, Qt::KeypadModifier, "", "\uF702"},
        {"F1", Qt::Key_F1, Qt::NoModifier, "", "\uF704"},
        {"F12", Qt::Key_F12, Qt::NoModifier, "", "\uF70F"},
        {"Home", Qt::Key_Home, Qt::NoModifier, "", "\uF729"},
        {"End", Qt::Key_End, Qt::NoModifier, "", "\uF72B"},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, "", "\uF72D"},
        {"Delete (forward)", Qt::Key_Delete, Qt::NoModifier, "\x7f", "\uF728"},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", "\u007F"},
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", QString(QChar(0x0003))},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", QString(QChar(0x001B))},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", "\t"},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "", "$" + QString(QChar(0x0019))},
    };
    for (const Row& row : rows)
        EXPECT_EQ(eventString(row.key, row.modifiers, row.text), row.expected) << row.name;
}

TEST_F(KeyBindings, DictionariesAndAddedBindingsInOrder)
{
    writeUserBindings("{ \"\\UF700\" = \"userMoveUp:\"; }");
    struct Row {
        const char* name;
        std::function<void(ZRKeyBindingManager&)> prepare;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::optional<QString> received;  // none: not consumed
    } rows[] = {
        {"the standard dictionary", {}, Qt::Key_Down, Qt::NoModifier, "", "moveDown:"},
        {"the application's dictionary", {}, Qt::Key_Space, Qt::NoModifier, " ", "insertSpace:"},
        {"the user's binding wins over the standard one", {}, Qt::Key_Up, Qt::NoModifier, "", "userMoveUp:"},
        {"an added binding wins over all three",
         [](ZRKeyBindingManager& m) {
             m.addBinding(QStringLiteral("markAsKept:"), QStringLiteral(" "));
             m.addBinding(QStringLiteral("markAsKept:"), QString(QChar(0xF700)));
         },
         Qt::Key_Up, Qt::NoModifier, "", "markAsKept:"},
        {"an added one-letter binding", [](ZRKeyBindingManager& m) { m.addBinding(QStringLiteral("markAsKept:"), QStringLiteral("k")); },
         Qt::Key_K, Qt::NoModifier, "k", "markAsKept:"},
        {"a method the client lacks", {}, Qt::Key_Left, Qt::NoModifier, "", std::nullopt},
        {"a list value",
         [](ZRKeyBindingManager& m) {
             m.addBindingsFromDictionary({{QStringLiteral("x"), Value(platform::ValueArray{Value(QStringLiteral("moveUp:"))})}});
         },
         Qt::Key_X, Qt::NoModifier, "x", std::nullopt},
        {"a nested dictionary",
         [](ZRKeyBindingManager& m) {
             m.addBindingsFromDictionary(
                 {{QStringLiteral("@x"), Value(platform::ValueDictionary{{QStringLiteral("@s"), Value(QStringLiteral("moveUp:"))}})}});
         },
         Qt::Key_X, Qt::ControlModifier, "\x18", std::nullopt},
        {"nothing bound", {}, Qt::Key_Q, Qt::NoModifier, "q", std::nullopt},
        {"Backspace", {}, Qt::Key_Backspace, Qt::NoModifier, "\b", "deleteBackward:"},
        {"Escape", {}, Qt::Key_Escape, Qt::NoModifier, "\x1b", "cancelOperation:"},
    };
    for (const Row& row : rows) {
        ZRKeyBindingManager manager;
        if (row.prepare)
            row.prepare(manager);
        Pane pane;
        PaneView view(pane, manager);
        pressKey(&view, row.key, row.modifiers, row.text);
        if (row.received) {
            EXPECT_EQ(pane.received, QStringList{*row.received}) << row.name;
            EXPECT_EQ(view.fallbacks, 0) << row.name;
        } else {
            EXPECT_TRUE(pane.received.isEmpty()) << row.name;
            EXPECT_EQ(view.fallbacks, 1) << row.name << ": the view's own handling runs";
        }
    }
}

// Meta and Alt pressed in either order give the same binding.
TEST_F(KeyBindings, ModifierOrderPressedDoesNotMatter)
{
    ZRKeyBindingManager manager;
    manager.addBinding(QStringLiteral("markAsKept:"), QStringLiteral("^~a"));
    for (const auto& order : {std::pair{Qt::Key_Meta, Qt::Key_Alt}, std::pair{Qt::Key_Alt, Qt::Key_Meta}}) {
        Pane pane;
        PaneView view(pane, manager);
        const Qt::KeyboardModifiers first = order.first == Qt::Key_Meta ? Qt::MetaModifier : Qt::AltModifier;
        QKeyEvent pressFirst(QEvent::KeyPress, order.first, first);
        QApplication::sendEvent(&view, &pressFirst);
        QKeyEvent pressSecond(QEvent::KeyPress, order.second, Qt::MetaModifier | Qt::AltModifier);
        QApplication::sendEvent(&view, &pressSecond);
        pressKey(&view, Qt::Key_A, Qt::MetaModifier | Qt::AltModifier, QString(QChar(0x0001)));
        EXPECT_EQ(pane.received, QStringList{QStringLiteral("markAsKept:")});
    }
}

TEST_F(KeyBindings, AUserDictionaryThatDoesNotParseIsSkipped)
{
    writeUserBindings("{ \"\\UF700\" = \"userMoveUp:\" ");
    ZRKeyBindingManager manager;
    EXPECT_EQ(manager.bindings().at(QString(QChar(0xF700))), Value(QStringLiteral("moveUp:")));
    EXPECT_EQ(manager.bindings().at(QStringLiteral(" ")), Value(QStringLiteral("insertSpace:")));
    EXPECT_FALSE(manager.addBindingsFromPath(config.filePath("missing.dict")));
}

TEST_F(KeyBindings, TheSharedManagerServesHandleKeyEvent)
{
    Pane pane;
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(handleKeyEvent(pane, space));
    QKeyEvent q(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_FALSE(handleKeyEvent(pane, q, Value::fromObject(&pane)));
    EXPECT_EQ(pane.received, QStringList{QStringLiteral("insertSpace:")});
}

} // namespace zrkeybindingtest
