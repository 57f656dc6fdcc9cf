#include "ZRAppKit/ZRKeyBindingManager.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/OldStylePropertyList.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtGui/QKeyEvent>

namespace {

Q_LOGGING_CATEGORY(lcZRKeyBindings, "varnel.zrappkit.keybindings")

// The platform's private-use characters of special keys.
char16_t keyBindingFunctionKeyCharacter(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return static_cast<char16_t>(0xF704 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Up: return 0xF700;
    case Qt::Key_Down: return 0xF701;
    case Qt::Key_Left: return 0xF702;
    case Qt::Key_Right: return 0xF703;
    case Qt::Key_Insert: return 0xF727;
    case Qt::Key_Delete: return 0xF728;
    case Qt::Key_Home: return 0xF729;
    case Qt::Key_End: return 0xF72B;
    case Qt::Key_PageUp: return 0xF72C;
    case Qt::Key_PageDown: return 0xF72D;
    case Qt::Key_Print: return 0xF72E;
    case Qt::Key_ScrollLock: return 0xF72F;
    case Qt::Key_Pause: return 0xF730;
    case Qt::Key_SysReq: return 0xF731;
    case Qt::Key_Menu: return 0xF735;
    case Qt::Key_Clear: return 0xF739;
    case Qt::Key_Select: return 0xF741;
    case Qt::Key_Execute: return 0xF742;
    case Qt::Key_Undo: return 0xF743;
    case Qt::Key_Redo: return 0xF744;
    case Qt::Key_Find: return 0xF745;
    case Qt::Key_Help: return 0xF746;
    case Qt::Key_Mode_switch: return 0xF747;
    default: return 0;
    }
}

// The characters the key gives, as the platform's key events carry them.
QString keyBindingCharacters(const QKeyEvent& event)
{
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (const char16_t special = keyBindingFunctionKeyCharacter(key))
        return QString(QChar(special));
    switch (key) {
    case Qt::Key_Return: return QStringLiteral("\r");
    case Qt::Key_Enter: return QString(QChar(0x0003));
    case Qt::Key_Backspace: return QString(QChar(0x007F));
    case Qt::Key_Escape: return QString(QChar(0x001B));
    case Qt::Key_Tab: return QStringLiteral("\t");
    case Qt::Key_Backtab: return QString(QChar(0x0019));
    case Qt::Key_Space: return QStringLiteral(" ");
    default: break;
    }
    // Ctrl and Meta turn letters into control characters here; the platform
    // keeps the letter.
    if (key >= Qt::Key_A && key <= Qt::Key_Z && (modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        const char16_t letter = static_cast<char16_t>((modifiers & Qt::ShiftModifier) ? key : key - Qt::Key_A + u'a');
        return QString(QChar(letter));
    }
    const QString text = event.text();
    if (!text.isEmpty() && !(text.size() == 1 && text[0].unicode() < 0x20))
        return text;
    if (key >= 0x20 && key < 0x7F) {
        // A key without text (a control combination): its character.
        QChar c(static_cast<char16_t>(key));
        return QString((modifiers & Qt::ShiftModifier) ? c.toUpper() : c.toLower());
    }
    return text;
}

} // namespace

const platform::Class& ZRKeyBindingManager::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ZRKeyBindingManager>(QStringLiteral("ZRKeyBindingManager")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRKeyBindingManager);

std::shared_ptr<ZRKeyBindingManager> ZRKeyBindingManager::sharedManager()
{
    static const std::shared_ptr<ZRKeyBindingManager> manager = std::make_shared<ZRKeyBindingManager>();
    return manager;
}

QString ZRKeyBindingManager::userKeyBindingsPath()
{
    return platform::StandardPaths::configHome() + QStringLiteral("/Varnel/KeyBindings/DefaultKeyBinding.dict");
}

ZRKeyBindingManager::ZRKeyBindingManager()
{
    const auto bundle = platform::Bundle::main();
    for (const QString& name : {QStringLiteral("StandardKeyBinding"), QStringLiteral("ZRKeyBindings")}) {
        const QString path = bundle->pathForResource(name, QStringLiteral("dict"));
        if (!path.isEmpty())
            addBindingsFromPath(path);
    }
    const QString user = userKeyBindingsPath();
    if (QFileInfo::exists(user))
        addBindingsFromPath(user);
}

ZRKeyBindingManager::~ZRKeyBindingManager() = default;

bool ZRKeyBindingManager::addBindingsFromPath(const QString& path)
{
    platform::ErrorPtr error;
    const platform::Value dictionary = platform::readAnyPropertyListFile(path, &error);
    if (!dictionary.isDictionary()) {
        if (QFileInfo::exists(path))
            qCWarning(lcZRKeyBindings) << "Key bindings skipped:" << path
                                       << (error ? error->localizedFailureReason() : QStringLiteral("not a dictionary"));
        return false;
    }
    addBindingsFromDictionary(dictionary.dictionary());
    return true;
}

void ZRKeyBindingManager::addBindingsFromDictionary(const platform::ValueDictionary& dictionary)
{
    for (const auto& [eventString, binding] : dictionary)
        m_bindings.insert_or_assign(eventString, binding);
}

void ZRKeyBindingManager::addBinding(const QString& selector, const QString& eventString)
{
    m_bindings.insert_or_assign(eventString, platform::Value(selector));
}

QString ZRKeyBindingManager::stringForEvent(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    QString string;
    if (modifiers & Qt::ControlModifier)
        string += u'@';
    if (modifiers & Qt::MetaModifier)
        string += u'^';
    if (modifiers & Qt::AltModifier)
        string += u'~';
    if (modifiers & Qt::ShiftModifier)
        string += u'$';
    return string + keyBindingCharacters(event);
}

bool ZRKeyBindingManager::handleKeyEvent(const QKeyEvent& event, platform::Object& client, const platform::Value& sender)
{
    const auto found = m_bindings.find(stringForEvent(event));
    if (found == m_bindings.end() || !found->second.isString())
        return false;
    const QString selector = found->second.toString();
    if (!client.respondsToSelector(selector))
        return false;
    // A method of no argument ("foo") takes no sender; an exception it throws
    // is reported, never carried through the event loop.
    platform::invokeCatchingExceptions(
        [&] {
            if (selector.contains(u':'))
                client.performSelector(selector, {sender});
            else
                client.performSelector(selector);
        },
        QStringLiteral("key binding %1").arg(selector));
    return true;
}
