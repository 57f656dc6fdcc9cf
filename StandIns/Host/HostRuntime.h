#pragma once

// The host's patchable methods. The stand-in calls the methods a plug-in may
// replace (the duplicate check of the import session, the window title, the
// scripting class descriptions, the root class's isLogEnabled, the delegate's
// finishedLaunching ...) through this runtime instead of directly, so that a
// replacement takes effect wherever the host asks.
//
// A method is found by class name, side (instance or class) and selector,
// walking up the superclasses: first the implementations given here, then,
// for the instance side, the platform class's own method table. Every chain
// ends at the root class "NSObject". Classes without a platform class object
// (NSObject, NSScriptClassDescription) are declared here with a superclass.
//
// A receiver is an object (instance side) or the class's name as a string
// (class side).
//
// Any thread: the tables are guarded; implementations run unlocked.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace standinhost {

using HostImplementation = std::function<platform::Value(const platform::Value& receiver, const std::vector<platform::Value>& arguments)>;
using HostImplementationPtr = std::shared_ptr<const HostImplementation>;

enum class HostMethodSide { Instance, Class };

class HostRuntime
{
public:
    static constexpr const char* RootClassName = "NSObject";

    // A class of the runtime's own (no platform class object), below `superclass`
    // (the root class when empty).
    static void declareClass(const QString& name, const QString& superclass = {});
    // Whether a platform class or a declared class of that name exists.
    static bool classExists(const QString& name);
    // The class and its superclasses, nearest first, ending at the root class.
    static QStringList classChain(const QString& name);
    // The class name of an object receiver.
    static QString classNameOf(const platform::Value& receiver);

    // The host's own implementation (setting up the stand-in); replaces what
    // the class itself had there.
    static void define(const QString& className, HostMethodSide side, const QString& selector, HostImplementation implementation);
    // Drops every implementation and declared class given here (tests).
    static void resetForTesting();

    static bool respondsToSelector(const QString& className, HostMethodSide side, const QString& selector);
    // Sends the selector; an unknown selector throws an invalid-argument exception.
    static platform::Value send(const platform::Value& receiver, const QString& selector, const std::vector<platform::Value>& arguments = {});
    static platform::Value sendToClass(const QString& className, const QString& selector, const std::vector<platform::Value>& arguments = {});

    // Installs `implementation` on the method the class answers (its own or
    // inherited; the new one goes on the class itself) and returns the one
    // it replaces; null, and nothing installed, when there is no such method.
    static HostImplementationPtr replace(const QString& className, HostMethodSide side, const QString& selector,
                                         HostImplementation implementation);
    // Adds a method the class does not answer yet; false when the class is
    // missing or already answers the selector.
    static bool add(const QString& className, HostMethodSide side, const QString& selector, HostImplementation implementation);
    // The implementation the class would run for the selector; null when none.
    static HostImplementationPtr implementation(const QString& className, HostMethodSide side, const QString& selector);
    // Runs an implementation on a receiver.
    static platform::Value call(const HostImplementationPtr& implementation, const platform::Value& receiver,
                                const std::vector<platform::Value>& arguments);

    // Fields of the host's private records (photo-info records ...), read by
    // name; a field without a reader of its own is read by key-value coding.
    using FieldReader = std::function<platform::Value(const platform::Value& record)>;
    static void defineRecordField(const QString& className, const QString& field, FieldReader reader);
    static platform::Value recordField(const platform::Value& record, const QString& field);

    // Where the fields lie in the records of the running version: the field
    // at that byte offset of the record an object of the class stands for
    // ("IPhoto9Event" ...). Fields are read as recordField() reads them;
    // one with a writer can be stored.
    using FieldWriter = std::function<void(const platform::Value& record, const platform::Value& value)>;
    static void defineRecordLayout(const QString& className, const QString& recordName, int offset, const QString& field);
    static void defineRecordFieldWriter(const QString& className, const QString& field, FieldWriter writer);
    // None when nothing lies at the offset.
    static platform::Value recordFieldAt(const platform::Value& record, const QString& recordName, int offset);
    // False when nothing writable lies at the offset.
    static bool setRecordFieldAt(const platform::Value& record, const QString& recordName, int offset, const platform::Value& value);

    // Which suite files the host's script-suite registry reads: with this on,
    // only the non-localized suite of the bundle, for the life of the process.
    static void setUsesOnlyNonLocalizedScriptSuites(bool only);
    static bool usesOnlyNonLocalizedScriptSuites();
};

} // namespace standinhost
