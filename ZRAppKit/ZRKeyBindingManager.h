#pragma once

// Turns key presses into action messages by key-binding dictionaries, so
// that views which are not text views answer the standard movement and
// editing keys and one-letter commands.
//
// Event strings: the modifier prefixes, each only when held and always in
// this order, "@" Ctrl (the platform's Command), "^" Meta (its Control),
// "~" Alt (its Option), "$" Shift; then the key's text. Arrow, function and
// other special keys give the platform's private-use characters (up arrow
// U+F700, F1 U+F704, forward delete U+F728, Home U+F729, ...), Backspace
// U+007F, Return "\r", Enter U+0003, Escape U+001B, Tab "\t" (Shift-Tab
// U+0019), so that dictionaries written for the platform keep working. With
// Ctrl or Meta held a letter gives the letter (the case from Shift), not a
// control character.
//
// Dictionaries (event string -> method name), each overriding the earlier:
// the standard one ("StandardKeyBinding.dict" of the main bundle), the
// application's ("ZRKeyBindings.dict" of the main bundle) and the user's
// ("<config home>/Varnel/KeyBindings/DefaultKeyBinding.dict"). One that is
// missing is skipped; one that does not parse is skipped with a log line.
//
// Main thread (events); the shared manager is made on first use.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <memory>

class QKeyEvent;

class ZRKeyBindingManager : public platform::Object
{
    PLATFORM_OBJECT(ZRKeyBindingManager, platform::Object)

public:
    static std::shared_ptr<ZRKeyBindingManager> sharedManager();
    // The user's dictionary: "<config home>/Varnel/KeyBindings/DefaultKeyBinding.dict".
    static QString userKeyBindingsPath();

    // The three dictionaries merged in order.
    ZRKeyBindingManager();
    ~ZRKeyBindingManager() override;

    const platform::ValueDictionary& bindings() const { return m_bindings; }

    // Merges the dictionary of a file (XML, binary or old-style text);
    // false, with a log line when the file exists, when it gives none.
    bool addBindingsFromPath(const QString& path);
    void addBindingsFromDictionary(const platform::ValueDictionary& dictionary);
    // Binds `eventString` to the method `selector` ("insertSpace:").
    void addBinding(const QString& selector, const QString& eventString);

    static QString stringForEvent(const QKeyEvent& event);

    // Sends the bound method to `client` with `sender` as its argument. False
    // (not consumed) when nothing is bound, when the binding is not a string
    // (a list, a nested dictionary) or when the client lacks the method.
    bool handleKeyEvent(const QKeyEvent& event, platform::Object& client, const platform::Value& sender);

private:
    platform::ValueDictionary m_bindings;
};
