#include "StandIns/Host/HostInterface.h"

#include "StandIns/Common/StandInApplication.h"
#include "StandIns/Host/HostRuntime.h"
#include "StandIns/Host/HostScripting.h"
#include "StandIns/Host/HostSurface.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Processes/DistributedNotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A host implementation handed to the plug-in by a replacement; kept for the
// life of the process (the plug-in may call it at any time).
struct VarnHostImplementation
{
    standinhost::HostImplementationPtr implementation;
};

// The command a plug-in's command class is performing.
struct VarnHostCommand
{
    standinhost::HostScripting::Command* command;
};

// A tagged value handed to the plug-in: a platform value, its UTF-8 form when
// it is a string, and a count of references.
struct VarnHostValue
{
    explicit VarnHostValue(platform::Value v)
        : value(std::move(v))
    {
        if (value.isString())
            utf8 = value.string().toStdString();
        else if (value.kind() == platform::Value::Kind::Data)
            bytes = value.toData();
    }
    std::atomic<int> references{1};
    platform::Value value;
    std::string utf8;
    QByteArray bytes;
};

namespace standinhost {

namespace {

void hostInterfaceLog(const char* message)
{
    std::fprintf(stderr, "plug-in: %s\n", message ? message : "");
}

void hostInterfaceFault(const char* entry, const char* reason)
{
    std::fprintf(stderr, "plug-in host: %s failed: %s\n", entry, reason);
}

// Runs `body` with faults caught, logged and answered with `fallback`.
template <class R, class F>
R hostInterfaceGuard(const char* entry, R fallback, F&& body)
{
    try {
        return body();
    } catch (const std::exception& exception) {
        hostInterfaceFault(entry, exception.what());
    } catch (...) {
        hostInterfaceFault(entry, "unknown exception");
    }
    return fallback;
}

VarnHostValue* hostInterfaceWrap(platform::Value value)
{
    if (value.isNone() || value.isNull())
        return nullptr;
    return new VarnHostValue(std::move(value));
}

QString hostInterfaceString(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

VarnHostValue* hostMakeBoolean(int value)
{
    return hostInterfaceGuard("makeBoolean", static_cast<VarnHostValue*>(nullptr),
                              [&] { return hostInterfaceWrap(platform::Value(value != 0)); });
}
VarnHostValue* hostMakeInteger(int64_t value)
{
    return hostInterfaceGuard("makeInteger", static_cast<VarnHostValue*>(nullptr),
                              [&] { return hostInterfaceWrap(platform::Value::integer(value)); });
}
VarnHostValue* hostMakeReal(double value)
{
    return hostInterfaceGuard("makeReal", static_cast<VarnHostValue*>(nullptr), [&] { return hostInterfaceWrap(platform::Value(value)); });
}
VarnHostValue* hostMakeString(const char* utf8)
{
    return hostInterfaceGuard("makeString", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!utf8)
            return nullptr;
        return hostInterfaceWrap(platform::Value(QString::fromUtf8(utf8)));
    });
}
VarnHostValue* hostMakeArray()
{
    return hostInterfaceGuard("makeArray", static_cast<VarnHostValue*>(nullptr),
                              [] { return hostInterfaceWrap(platform::Value(platform::ValueArray{})); });
}
VarnHostValue* hostMakeDictionary()
{
    return hostInterfaceGuard("makeDictionary", static_cast<VarnHostValue*>(nullptr),
                              [] { return hostInterfaceWrap(platform::Value(platform::ValueDictionary{})); });
}
int hostArrayAppend(VarnHostValue* array, const VarnHostValue* item)
{
    return hostInterfaceGuard("arrayAppend", 0, [&] {
        if (!array || !item || !array->value.isArray())
            return 0;
        // In place, as a growing array does: copying it for each item made a
        // list of n photos cost n * n / 2 copies. The item is taken first, so
        // an array appended to itself holds what it held before.
        platform::Value added = item->value;
        array->value.mutableArray().push_back(std::move(added));
        return 1;
    });
}
int hostDictionarySet(VarnHostValue* dictionary, const char* key, const VarnHostValue* item)
{
    return hostInterfaceGuard("dictionarySet", 0, [&] {
        if (!dictionary || !key || !item || !dictionary->value.isDictionary())
            return 0;
        platform::Value added = item->value;
        dictionary->value.mutableDictionary()[QString::fromUtf8(key)] = std::move(added);
        return 1;
    });
}
VarnHostValue* hostRetain(VarnHostValue* value)
{
    if (value)
        value->references.fetch_add(1, std::memory_order_relaxed);
    return value;
}
void hostRelease(VarnHostValue* value)
{
    if (value && value->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete value;
}
VarnHostValueKind hostKind(const VarnHostValue* value)
{
    if (!value)
        return VarnHostValueNone;
    switch (value->value.kind()) {
    case platform::Value::Kind::Boolean:
        return VarnHostValueBoolean;
    case platform::Value::Kind::Integer:
        return VarnHostValueInteger;
    case platform::Value::Kind::Float:
    case platform::Value::Kind::Double:
        return VarnHostValueReal;
    case platform::Value::Kind::String:
        return VarnHostValueString;
    case platform::Value::Kind::Data:
        return VarnHostValueData;
    case platform::Value::Kind::Date:
        return VarnHostValueDate;
    case platform::Value::Kind::Array:
    case platform::Value::Kind::Set:
        return VarnHostValueArray;
    case platform::Value::Kind::Dictionary:
        return VarnHostValueDictionary;
    case platform::Value::Kind::Object:
        return VarnHostValueObject;
    case platform::Value::Kind::None:
    case platform::Value::Kind::Null:
        break;
    }
    return VarnHostValueNone;
}
int hostBooleanValue(const VarnHostValue* value)
{
    return value && value->value.kind() == platform::Value::Kind::Boolean && value->value.toBool() ? 1 : 0;
}
int64_t hostIntegerValue(const VarnHostValue* value)
{
    return value && value->value.kind() == platform::Value::Kind::Integer ? value->value.toInt64() : 0;
}
double hostRealValue(const VarnHostValue* value)
{
    if (!value)
        return 0.0;
    if (value->value.isReal())
        return value->value.toDouble();
    if (value->value.isDate())
        return value->value.toDate().timeIntervalSinceReferenceDate();
    return 0.0;
}
const char* hostStringValue(const VarnHostValue* value)
{
    return value && value->value.isString() ? value->utf8.c_str() : nullptr;
}
size_t hostCount(const VarnHostValue* value)
{
    if (!value || !(value->value.isArray() || value->value.isDictionary() || value->value.isSet()))
        return 0;
    return value->value.count();
}
VarnHostValue* hostArrayItem(const VarnHostValue* array, size_t index)
{
    return hostInterfaceGuard("arrayItem", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!array || !(array->value.isArray() || array->value.isSet()) || index >= array->value.count())
            return nullptr;
        return hostInterfaceWrap(array->value.at(index));
    });
}
VarnHostValue* hostDictionaryItem(const VarnHostValue* dictionary, const char* key)
{
    return hostInterfaceGuard("dictionaryItem", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!dictionary || !key || !dictionary->value.isDictionary())
            return nullptr;
        return hostInterfaceWrap(dictionary->value.value(QString::fromUtf8(key)));
    });
}

VarnHostValue* hostMainBundleInfoValue(const char* key)
{
    return hostInterfaceGuard("mainBundleInfoValue", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        const auto bundle = platform::Bundle::main();
        if (!bundle || !key)
            return nullptr;
        return hostInterfaceWrap(bundle->objectForInfoDictionaryKey(QString::fromUtf8(key)));
    });
}
VarnHostValue* hostMainBundlePath()
{
    return hostInterfaceGuard("mainBundlePath", static_cast<VarnHostValue*>(nullptr), []() -> VarnHostValue* {
        const auto bundle = platform::Bundle::main();
        return bundle ? hostInterfaceWrap(platform::Value(bundle->bundlePath())) : nullptr;
    });
}
VarnHostValue* hostReadPropertyList(const char* path)
{
    return hostInterfaceGuard("readPropertyList", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!path)
            return nullptr;
        platform::ErrorPtr error;
        return hostInterfaceWrap(platform::readPropertyListFile(QString::fromUtf8(path), nullptr, &error));
    });
}
// The "-key value" pairs this process was started with.
const platform::ValueDictionary& hostLaunchArgumentDomain()
{
    static const platform::ValueDictionary domain = [] {
        std::ifstream file("/proc/self/cmdline", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        QStringList arguments;
        std::size_t start = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') {
                arguments << QString::fromLocal8Bit(bytes.data() + start, static_cast<qsizetype>(i - start));
                start = i + 1;
            }
        }
        return platform::UserDefaults::argumentDomainFromLaunchArguments(arguments);
    }();
    return domain;
}

VarnHostValue* hostDefaultsValue(const char* key)
{
    return hostInterfaceGuard("defaultsValue", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!key)
            return nullptr;
        const QString name = QString::fromUtf8(key);
        if (auto* standIn = standin::StandInApplication::instance())
            return hostInterfaceWrap(standIn->defaults().objectForKey(name));
        // A plug-in's load hook runs before the program has its defaults:
        // the launch arguments' "-key value" pairs still win.
        const auto& launchArguments = hostLaunchArgumentDomain();
        if (const auto found = launchArguments.find(name); found != launchArguments.end())
            return hostInterfaceWrap(found->second);
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        return defaults ? hostInterfaceWrap(defaults->objectForKey(name)) : nullptr;
    });
}
// The defaults the program reads: the stand-in's own once it has them,
// else the process's standard ones.
template <class F>
auto hostWithDefaults(F&& body)
{
    if (auto* standIn = standin::StandInApplication::instance())
        return body(standIn->defaults());
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    return body(*defaults);
}

VarnHostValue* hostSetVolatileDefaultsValue(const char* key, const VarnHostValue* value)
{
    return hostInterfaceGuard("setVolatileDefaultsValue", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!key)
            return nullptr;
        return hostInterfaceWrap(setVolatileDefault(QString::fromUtf8(key), value ? value->value : platform::Value()));
    });
}

int hostPostDistributedNotification(const char* name, const char* object, const VarnHostValue* userInfo)
{
    return hostInterfaceGuard("postDistributedNotification", 0, [&] {
        if (!name)
            return 0;
        platform::ErrorPtr error;
        const bool posted = platform::DistributedNotificationCenter::post(
            QString::fromUtf8(name), hostInterfaceString(object), userInfo ? userInfo->value : platform::Value(), &error);
        if (!posted)
            hostInterfaceFault("postDistributedNotification", error ? qPrintable(error->localizedDescription()) : "not posted");
        return posted ? 1 : 0;
    });
}

struct HostPendingCallback
{
    double delaySeconds;
    VarnHostCallback callback;
    void* context;
};

std::mutex& hostPendingMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::vector<HostPendingCallback>& hostPendingCallbacks()
{
    static std::vector<HostPendingCallback> pending;
    return pending;
}
bool hostMainLoopHasStarted = false; // guarded by hostPendingMutex()

void hostRunCallback(VarnHostCallback callback, void* context)
{
    try {
        callback(context);
    } catch (const std::exception& exception) {
        hostInterfaceFault("a scheduled callback", exception.what());
    } catch (...) {
        hostInterfaceFault("a scheduled callback", "unknown exception");
    }
}

// On the main thread's loop; the application must exist.
void hostStartCallback(const HostPendingCallback& entry)
{
    QCoreApplication* application = QCoreApplication::instance();
    const int milliseconds = entry.delaySeconds > 0 ? static_cast<int>(entry.delaySeconds * 1000.0 + 0.5) : 0;
    const VarnHostCallback callback = entry.callback;
    void* const context = entry.context;
    QMetaObject::invokeMethod(
        application,
        [application, milliseconds, callback, context] {
            QTimer::singleShot(milliseconds, application, [callback, context] { hostRunCallback(callback, context); });
        },
        Qt::QueuedConnection);
}

void hostScheduleOnMainThread(double delaySeconds, VarnHostCallback callback, void* context)
{
    hostInterfaceGuard("scheduleOnMainThread", 0, [&] {
        if (!callback)
            return 0;
        const HostPendingCallback entry{delaySeconds, callback, context};
        {
            std::lock_guard lock(hostPendingMutex());
            if (!hostMainLoopHasStarted || !QCoreApplication::instance()) {
                hostPendingCallbacks().push_back(entry);
                return 1;
            }
        }
        hostStartCallback(entry);
        return 1;
    });
}

VarnHostValue* hostMethodReturnType(const char* className, const char* selector)
{
    return hostInterfaceGuard("methodReturnType", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!className || !selector)
            return nullptr;
        const auto bundle = platform::Bundle::main();
        const QString version = bundle ? bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString() : QString();
        const QString encoding = HostSurface::methodReturnType(QString::fromUtf8(className), QString::fromUtf8(selector), version);
        return encoding.isNull() ? nullptr : hostInterfaceWrap(platform::Value(encoding));
    });
}

std::vector<HostPendingCallback>& hostLaunchObservers()
{
    static std::vector<HostPendingCallback> observers;
    return observers;
}
bool hostHasFinishedLaunching = false; // guarded by hostPendingMutex()

void hostAddDidFinishLaunchingObserver(VarnHostCallback callback, void* context)
{
    hostInterfaceGuard("addDidFinishLaunchingObserver", 0, [&] {
        if (!callback)
            return 0;
        {
            std::lock_guard lock(hostPendingMutex());
            if (!hostHasFinishedLaunching) {
                hostLaunchObservers().push_back({0, callback, context});
                return 1;
            }
        }
        hostScheduleOnMainThread(0, callback, context);
        return 1;
    });
}

VarnHostValue* hostCopyValue(const VarnHostValue* value)
{
    return hostInterfaceGuard("copyValue", static_cast<VarnHostValue*>(nullptr),
                              [&]() -> VarnHostValue* { return value ? hostInterfaceWrap(value->value) : nullptr; });
}

const void* hostDataBytes(const VarnHostValue* value, size_t* length)
{
    if (length)
        *length = 0;
    if (!value || value->value.kind() != platform::Value::Kind::Data)
        return nullptr;
    if (length)
        *length = static_cast<size_t>(value->bytes.size());
    return value->bytes.constData();
}

HostMethodSide hostSide(VarnHostMethodSide side)
{
    return side == VarnHostClassMethod ? HostMethodSide::Class : HostMethodSide::Instance;
}

std::vector<platform::Value> hostArguments(const VarnHostValue* const* arguments, size_t count)
{
    std::vector<platform::Value> values;
    values.reserve(count);
    for (size_t i = 0; i < count; ++i)
        values.push_back(arguments && arguments[i] ? arguments[i]->value : platform::Value());
    return values;
}

int hostClassExists(const char* className)
{
    return hostInterfaceGuard("classExists", 0, [&] { return className && HostRuntime::classExists(QString::fromUtf8(className)) ? 1 : 0; });
}

int hostClassRespondsToSelector(const char* className, VarnHostMethodSide side, const char* selector)
{
    return hostInterfaceGuard("classRespondsToSelector", 0, [&] {
        return className && selector && HostRuntime::respondsToSelector(QString::fromUtf8(className), hostSide(side), QString::fromUtf8(selector))
                   ? 1
                   : 0;
    });
}

int hostRespondsToSelector(const VarnHostValue* receiver, const char* selector)
{
    return hostInterfaceGuard("respondsToSelector", 0, [&] {
        if (!receiver || !selector)
            return 0;
        const HostMethodSide side = receiver->value.isString() ? HostMethodSide::Class : HostMethodSide::Instance;
        const QString className = HostRuntime::classNameOf(receiver->value);
        return !className.isEmpty() && HostRuntime::respondsToSelector(className, side, QString::fromUtf8(selector)) ? 1 : 0;
    });
}

VarnHostValue* hostSendSelector(const VarnHostValue* receiver, const char* selector, const VarnHostValue* const* arguments, size_t count)
{
    return hostInterfaceGuard("sendSelector", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!receiver || !selector)
            return nullptr;
        return hostInterfaceWrap(HostRuntime::send(receiver->value, QString::fromUtf8(selector), hostArguments(arguments, count)));
    });
}

// A plug-in's method body as a host implementation: its faults stop at the
// boundary, logged, and the method answers nothing.
HostImplementation hostPluginImplementation(const QString& selector, VarnHostMethod method, void* context)
{
    const std::string entry = "the plug-in's " + selector.toStdString();
    return [method, context, entry](const platform::Value& receiver, const std::vector<platform::Value>& arguments) {
        return hostInterfaceGuard(entry.c_str(), platform::Value(), [&] {
            VarnHostValue self(receiver);
            std::vector<VarnHostValue*> held;
            held.reserve(arguments.size());
            for (const platform::Value& argument : arguments)
                held.push_back(new VarnHostValue(argument));
            VarnHostValue* answer = nullptr;
            try {
                answer = method(context, &self, held.data(), held.size());
            } catch (...) {
                for (VarnHostValue* value : held)
                    hostRelease(value);
                throw;
            }
            for (VarnHostValue* value : held)
                hostRelease(value);
            platform::Value result = answer ? answer->value : platform::Value();
            hostRelease(answer);
            return result;
        });
    };
}

const VarnHostImplementation* hostReplaceMethod(const char* className, VarnHostMethodSide side, const char* selector, VarnHostMethod method,
                                                void* context)
{
    return hostInterfaceGuard("replaceMethod", static_cast<const VarnHostImplementation*>(nullptr), [&]() -> const VarnHostImplementation* {
        if (!className || !selector || !method)
            return nullptr;
        const QString name = QString::fromUtf8(selector);
        HostImplementationPtr previous =
            HostRuntime::replace(QString::fromUtf8(className), hostSide(side), name, hostPluginImplementation(name, method, context));
        if (!previous)
            return nullptr;
        return new VarnHostImplementation{std::move(previous)};
    });
}

VarnHostValue* hostCallImplementation(const VarnHostImplementation* implementation, const VarnHostValue* receiver,
                                      const VarnHostValue* const* arguments, size_t count)
{
    return hostInterfaceGuard("callImplementation", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!implementation || !receiver)
            return nullptr;
        return hostInterfaceWrap(HostRuntime::call(implementation->implementation, receiver->value, hostArguments(arguments, count)));
    });
}

int hostAddMethod(const char* className, VarnHostMethodSide side, const char* selector, VarnHostMethod method, void* context)
{
    return hostInterfaceGuard("addMethod", 0, [&] {
        if (!className || !selector || !method)
            return 0;
        const QString name = QString::fromUtf8(selector);
        return HostRuntime::add(QString::fromUtf8(className), hostSide(side), name, hostPluginImplementation(name, method, context)) ? 1 : 0;
    });
}

VarnHostValue* hostRecordField(const VarnHostValue* record, const char* field)
{
    return hostInterfaceGuard("recordField", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!record || !field)
            return nullptr;
        return hostInterfaceWrap(HostRuntime::recordField(record->value, QString::fromUtf8(field)));
    });
}

int hostRegisterScriptSuite(const VarnHostValue* suite, const char* bundlePath)
{
    return hostInterfaceGuard("registerScriptSuite", 0, [&] {
        const auto scripting = HostScripting::shared();
        if (!suite || !scripting)
            return 0;
        QString problem;
        if (!scripting->registerSuite(suite->value, hostInterfaceString(bundlePath), &problem)) {
            hostInterfaceFault("registerScriptSuite", qPrintable(problem));
            return 0;
        }
        return 1;
    });
}

void hostUseOnlyNonLocalizedScriptSuites()
{
    HostRuntime::setUsesOnlyNonLocalizedScriptSuites(true);
}

int hostRegisterCommandClass(const char* commandClass, VarnHostCommandFunction perform, void* context)
{
    return hostInterfaceGuard("registerCommandClass", 0, [&] {
        const auto scripting = HostScripting::shared();
        if (!commandClass || !perform || !scripting)
            return 0;
        const std::string entry = std::string("the plug-in's command class ") + commandClass;
        scripting->registerCommandClass(QString::fromUtf8(commandClass), [perform, context, entry](HostScripting::Command& command) {
            bool failed = true;
            platform::Value result = hostInterfaceGuard(entry.c_str(), platform::Value(), [&] {
                VarnHostCommand call{&command};
                VarnHostValue* answer = perform(context, &call);
                platform::Value value = answer ? answer->value : platform::Value();
                hostRelease(answer);
                failed = false;
                return value;
            });
            // A fault of the plug-in is the command's failure, never its success.
            if (failed)
                command.setError(-10000, QStringLiteral("The plug-in failed to perform the command."));
            return result;
        });
        return 1;
    });
}

std::optional<platform::FourCharCode> hostFourCharCode(const char* text)
{
    return text ? platform::FourCharCode::fromString(QString::fromLatin1(text)) : std::nullopt;
}

VarnHostValue* hostCommandRawParameter(const VarnHostCommand* command, const char* keyword)
{
    return hostInterfaceGuard("commandRawParameter", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        const auto code = hostFourCharCode(keyword);
        if (!command || !command->command || !code)
            return nullptr;
        return hostInterfaceWrap(command->command->rawParameter(*code));
    });
}

VarnHostValue* hostCommandArgument(const VarnHostCommand* command, const char* name)
{
    return hostInterfaceGuard("commandArgument", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!command || !command->command || !name)
            return nullptr;
        return hostInterfaceWrap(command->command->argument(QString::fromUtf8(name)));
    });
}

VarnHostValue* hostCommandDirectObjects(const VarnHostCommand* command)
{
    return hostInterfaceGuard("commandDirectObjects", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!command || !command->command)
            return nullptr;
        return hostInterfaceWrap(platform::Value(command->command->directObjects()));
    });
}

void hostSetCommandError(VarnHostCommand* command, int number, const char* text)
{
    hostInterfaceGuard("setCommandError", 0, [&] {
        if (command && command->command)
            command->command->setError(number, hostInterfaceString(text));
        return 0;
    });
}

VarnHostValue* hostPerformHostCommand(const char* eventClass, const char* eventID, const VarnHostValue* parameters)
{
    return hostInterfaceGuard("performHostCommand", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        const auto scripting = HostScripting::shared();
        const auto cls = hostFourCharCode(eventClass);
        const auto id = hostFourCharCode(eventID);
        if (!scripting || !cls || !id)
            return nullptr;
        platform::ValueDictionary arguments;
        if (parameters && parameters->value.isDictionary())
            arguments = parameters->value.dictionary();
        QString problem;
        platform::Value result = scripting->performCommand(*cls, *id, arguments, &problem);
        if (!problem.isEmpty())
            hostInterfaceFault("performHostCommand", qPrintable(problem));
        return hostInterfaceWrap(std::move(result));
    });
}

VarnHostValue* hostCommandDirectParameter(const VarnHostCommand* command)
{
    return hostInterfaceGuard("commandDirectParameter", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!command || !command->command)
            return nullptr;
        return hostInterfaceWrap(command->command->directParameter());
    });
}

VarnHostValue* hostCommandSpecifiers(const VarnHostCommand* command, const char* keyword)
{
    return hostInterfaceGuard("commandSpecifiers", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        const auto code = hostFourCharCode(keyword);
        if (!command || !command->command || !code)
            return nullptr;
        return hostInterfaceWrap(command->command->specifiers(*code));
    });
}

VarnHostValue* hostPerformHostCommandWithError(const char* eventClass, const char* eventID, const VarnHostValue* parameters,
                                               int* errorNumber, VarnHostValue** errorText)
{
    if (errorNumber)
        *errorNumber = 0;
    if (errorText)
        *errorText = nullptr;
    return hostInterfaceGuard("performHostCommandWithError", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        const auto scripting = HostScripting::shared();
        const auto cls = hostFourCharCode(eventClass);
        const auto id = hostFourCharCode(eventID);
        if (!scripting || !cls || !id) {
            if (errorNumber)
                *errorNumber = -1708;
            return nullptr;
        }
        platform::ValueDictionary arguments;
        if (parameters && parameters->value.isDictionary())
            arguments = parameters->value.dictionary();
        QString problem;
        int number = 0;
        platform::Value result = scripting->performCommand(*cls, *id, arguments, &problem, &number);
        if (number == 0 && !problem.isEmpty())
            number = -1708; // the event could not be built
        if (errorNumber)
            *errorNumber = number;
        if (number != 0) {
            if (errorText)
                *errorText = hostInterfaceWrap(platform::Value(problem));
            return nullptr;
        }
        return hostInterfaceWrap(std::move(result));
    });
}

VarnHostValue* hostCommandRawParameterData(const VarnHostCommand* command, const char* keyword)
{
    return hostInterfaceGuard("commandRawParameterData", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        const auto code = hostFourCharCode(keyword);
        if (!command || !command->command || !code)
            return nullptr;
        return hostInterfaceWrap(command->command->rawParameterData(*code));
    });
}

// The property-list kind a host class stands for, by its superclasses; empty for none.
QString hostPlainContainerOf(const QString& className)
{
    static const QStringList containers{QStringLiteral("NSMutableDictionary"), QStringLiteral("NSDictionary"),
                                        QStringLiteral("NSMutableArray"),      QStringLiteral("NSArray"),
                                        QStringLiteral("NSMutableSet"),        QStringLiteral("NSSet")};
    for (const QString& name : HostRuntime::classChain(className)) {
        if (containers.contains(name))
            return name;
    }
    return QString();
}

VarnHostValue* hostUnarchiveStrictly(const VarnHostValue* data, int keyed, const char* const* allowedClasses, size_t count,
                                     VarnHostValue** errorText)
{
    if (errorText)
        *errorText = nullptr;
    QString reason;
    VarnHostValue* root = hostInterfaceGuard("unarchiveStrictly", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!data || data->value.kind() != platform::Value::Kind::Data) {
            reason = QStringLiteral("The archive is not data.");
            return nullptr;
        }
        std::unique_ptr<platform::Decoder> decoder;
        if (keyed)
            decoder = std::make_unique<platform::KeyedUnarchiver>(data->bytes);
        else
            decoder = std::make_unique<platform::TypedStreamUnarchiver>(data->bytes);
        QList<const platform::Class*> allowed;
        for (size_t i = 0; allowedClasses && i < count; ++i) {
            if (!allowedClasses[i])
                continue;
            const QString name = QString::fromUtf8(allowedClasses[i]);
            if (const platform::Class* cls = platform::Class::named(name)) {
                allowed << cls;
            } else if (const QString container = hostPlainContainerOf(name); !container.isEmpty()) {
                decoder->setClassName(name, container);
            }
        }
        decoder->setAllowedClasses(allowed);
        platform::ErrorPtr error;
        platform::Value decoded = keyed ? static_cast<platform::KeyedUnarchiver&>(*decoder).decodeRootObject(&error)
                                        : static_cast<platform::TypedStreamUnarchiver&>(*decoder).decodeRootObject(&error);
        if (error || decoded.isNone() || decoded.isNull()) {
            reason = error ? error->localizedDescription() : QStringLiteral("The archive holds nothing.");
            return nullptr;
        }
        return hostInterfaceWrap(std::move(decoded));
    });
    if (!root && errorText)
        *errorText = hostInterfaceWrap(platform::Value(reason.isEmpty() ? QStringLiteral("The archive could not be read.") : reason));
    return root;
}

// ---- classes of the plug-in's own

// An object of a plug-in's class: the class it was made as, and the plug-in's
// state, handed back to the plug-in when the object goes.
class HostPluginObject : public platform::Object
{
public:
    HostPluginObject(const platform::Class& cls, void* state, VarnHostCallback destroy)
        : m_class(cls)
        , m_state(state)
        , m_destroy(destroy)
    {
    }
    ~HostPluginObject() override
    {
        if (m_destroy)
            hostInterfaceGuard("an object's state", 0, [this] {
                m_destroy(m_state);
                return 0;
            });
    }
    HostPluginObject(const HostPluginObject&) = delete;
    HostPluginObject& operator=(const HostPluginObject&) = delete;

    const platform::Class& objectClass() const override { return m_class; }
    void* state() const { return m_state; }

private:
    const platform::Class& m_class;
    void* m_state;
    VarnHostCallback m_destroy;
};

class HostPluginClassDescription : public platform::ClassDescription
{
public:
    HostPluginClassDescription(const QString& name, const platform::Class* superclass)
        : ClassDescription(name, superclass, typeid(HostPluginObject))
    {
    }
};

// The plug-in's classes, made once and never freed: the platform's registry
// holds them by name until the process ends.
std::mutex& hostPluginClassesMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::map<QString, const platform::Class*>& hostPluginClasses()
{
    static std::map<QString, const platform::Class*> classes;
    return classes;
}

const platform::Class* hostPluginClass(const char* className)
{
    if (!className)
        return nullptr;
    std::lock_guard lock(hostPluginClassesMutex());
    const auto found = hostPluginClasses().find(QString::fromUtf8(className));
    return found == hostPluginClasses().end() ? nullptr : found->second;
}

int hostDeclareClass(const char* className, const char* superclass)
{
    return hostInterfaceGuard("declareClass", 0, [&] {
        if (!className || !*className)
            return 0;
        const QString name = QString::fromUtf8(className);
        const platform::Class* super = &platform::Object::staticClass();
        if (superclass && *superclass && QString::fromUtf8(superclass) != QLatin1String(HostRuntime::RootClassName)) {
            super = hostPluginClass(superclass);
            if (!super)
                return 0;
        }
        std::lock_guard lock(hostPluginClassesMutex());
        auto& classes = hostPluginClasses();
        if (const auto known = classes.find(name); known != classes.end())
            return known->second->superclass() == super ? 1 : 0;
        if (platform::Class::named(name) || HostRuntime::classExists(name))
            return 0;
        classes.emplace(name, new platform::Class(HostPluginClassDescription(name, super)));
        return 1;
    });
}

VarnHostValue* hostMakeObject(const char* className, void* state, VarnHostCallback destroy)
{
    bool made = false;
    VarnHostValue* object = hostInterfaceGuard("makeObject", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        const platform::Class* cls = hostPluginClass(className);
        if (!cls)
            return nullptr;
        auto instance = std::make_shared<HostPluginObject>(*cls, state, destroy);
        made = true;
        return hostInterfaceWrap(platform::Value(std::static_pointer_cast<platform::Object>(std::move(instance))));
    });
    if (!made && destroy)
        hostInterfaceGuard("an object's state", 0, [&] {
            destroy(state);
            return 0;
        });
    return object;
}

void* hostObjectState(const VarnHostValue* object, const char* className)
{
    return hostInterfaceGuard("objectState", static_cast<void*>(nullptr), [&]() -> void* {
        const platform::Class* cls = hostPluginClass(className);
        if (!object || !cls || !object->value.isObject())
            return nullptr;
        const auto* instance = dynamic_cast<const HostPluginObject*>(object->value.object().get());
        return instance && instance->objectClass().isSubclassOf(*cls) ? instance->state() : nullptr;
    });
}

VarnHostValue* hostRecordFieldAt(const VarnHostValue* record, const char* recordName, int offset)
{
    return hostInterfaceGuard("recordFieldAt", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!record || !recordName)
            return nullptr;
        return hostInterfaceWrap(HostRuntime::recordFieldAt(record->value, QString::fromUtf8(recordName), offset));
    });
}

int hostSetRecordFieldAt(const VarnHostValue* record, const char* recordName, int offset, const VarnHostValue* value)
{
    return hostInterfaceGuard("setRecordFieldAt", 0, [&] {
        if (!record || !recordName)
            return 0;
        return HostRuntime::setRecordFieldAt(record->value, QString::fromUtf8(recordName), offset, value ? value->value : platform::Value())
                   ? 1
                   : 0;
    });
}

struct HostDistributedObserver
{
    std::string name;
    VarnHostNotificationCallback callback;
    void* context;
    std::shared_ptr<platform::DistributedNotificationObserver> token;
};

std::vector<std::unique_ptr<HostDistributedObserver>>& hostDistributedObservers()
{
    static std::vector<std::unique_ptr<HostDistributedObserver>> observers;
    return observers;
}

// On the main thread, once its loop runs: observing needs the application.
void hostStartDistributedObserver(void* context)
{
    auto* observer = static_cast<HostDistributedObserver*>(context);
    observer->token = platform::DistributedNotificationCenter::addObserver(
        QString::fromStdString(observer->name), QString(), [observer](const platform::DistributedNotification& notification) {
            hostInterfaceGuard("a distributed notification observer", 0, [&] {
                const std::string object = notification.object.toStdString();
                VarnHostValue* userInfo = hostInterfaceWrap(notification.userInfo);
                try {
                    observer->callback(observer->context, observer->name.c_str(), notification.object.isNull() ? nullptr : object.c_str(),
                                       userInfo);
                } catch (...) {
                    hostRelease(userInfo);
                    throw;
                }
                hostRelease(userInfo);
                return 0;
            });
        });
}

int hostAddDistributedNotificationObserver(const char* name, VarnHostNotificationCallback callback, void* context)
{
    return hostInterfaceGuard("addDistributedNotificationObserver", 0, [&] {
        if (!name || !*name || !callback)
            return 0;
        auto observer = std::make_unique<HostDistributedObserver>(HostDistributedObserver{name, callback, context, nullptr});
        HostDistributedObserver* started = observer.get();
        {
            std::lock_guard lock(hostPendingMutex());
            hostDistributedObservers().push_back(std::move(observer));
        }
        hostScheduleOnMainThread(0, &hostStartDistributedObserver, started);
        return 1;
    });
}

const VarnHostInterface hostInterfaceTable = {
    VARN_HOST_INTERFACE_VERSION,
    sizeof(VarnHostInterface),
    hostMakeBoolean,
    hostMakeInteger,
    hostMakeReal,
    hostMakeString,
    hostMakeArray,
    hostMakeDictionary,
    hostArrayAppend,
    hostDictionarySet,
    hostRetain,
    hostRelease,
    hostKind,
    hostBooleanValue,
    hostIntegerValue,
    hostRealValue,
    hostStringValue,
    hostCount,
    hostArrayItem,
    hostDictionaryItem,
    hostMainBundleInfoValue,
    hostMainBundlePath,
    hostReadPropertyList,
    hostDefaultsValue,
    hostPostDistributedNotification,
    hostScheduleOnMainThread,
    hostInterfaceLog,
    hostMethodReturnType,
    hostAddDidFinishLaunchingObserver,
    hostCopyValue,
    hostDataBytes,
    hostClassExists,
    hostClassRespondsToSelector,
    hostRespondsToSelector,
    hostSendSelector,
    hostReplaceMethod,
    hostCallImplementation,
    hostAddMethod,
    hostRecordField,
    hostRegisterScriptSuite,
    hostUseOnlyNonLocalizedScriptSuites,
    hostRegisterCommandClass,
    hostCommandRawParameter,
    hostCommandArgument,
    hostCommandDirectObjects,
    hostSetCommandError,
    hostPerformHostCommand,
    hostAddDistributedNotificationObserver,
    hostCommandDirectParameter,
    hostCommandSpecifiers,
    hostPerformHostCommandWithError,
    hostCommandRawParameterData,
    hostUnarchiveStrictly,
    hostDeclareClass,
    hostMakeObject,
    hostObjectState,
    hostRecordFieldAt,
    hostSetRecordFieldAt,
    hostSetVolatileDefaultsValue,
};

} // namespace

namespace {
std::mutex hostScriptingMutex;
std::shared_ptr<HostScripting> hostSharedScripting;
} // namespace

void HostScripting::setShared(std::shared_ptr<HostScripting> scripting)
{
    std::lock_guard lock(hostScriptingMutex);
    hostSharedScripting = std::move(scripting);
}

std::shared_ptr<HostScripting> HostScripting::shared()
{
    std::lock_guard lock(hostScriptingMutex);
    return hostSharedScripting;
}

platform::Value defaultsObject(const QString& key)
{
    return hostWithDefaults([&](platform::UserDefaults& defaults) { return defaults.objectForKey(key); });
}

platform::Value setVolatileDefault(const QString& key, const platform::Value& value)
{
    return hostWithDefaults([&](platform::UserDefaults& defaults) {
        platform::ValueDictionary domain = defaults.volatileDomainForName(QString::fromLatin1(HostVolatileDomainName));
        platform::Value previous;
        if (const auto found = domain.find(key); found != domain.end())
            previous = found->second;
        if (value.isNone())
            domain.erase(key);
        else
            domain[key] = value;
        defaults.setVolatileDomain(domain, QString::fromLatin1(HostVolatileDomainName));
        return previous;
    });
}

VarnHostValue* hostValueForTesting(const platform::Value& value)
{
    return hostInterfaceWrap(value);
}

const VarnHostInterface* hostInterface()
{
    return &hostInterfaceTable;
}

void hostMainLoopStarted()
{
    std::vector<HostPendingCallback> pending;
    {
        std::lock_guard lock(hostPendingMutex());
        if (!QCoreApplication::instance())
            return;
        hostMainLoopHasStarted = true;
        pending.swap(hostPendingCallbacks());
    }
    for (const HostPendingCallback& entry : pending)
        hostStartCallback(entry);
}

void hostDidFinishLaunching()
{
    std::vector<HostPendingCallback> observers;
    {
        std::lock_guard lock(hostPendingMutex());
        if (hostHasFinishedLaunching)
            return;
        hostHasFinishedLaunching = true;
        observers.swap(hostLaunchObservers());
    }
    for (const HostPendingCallback& entry : observers)
        hostScheduleOnMainThread(0, entry.callback, entry.context);
}

} // namespace standinhost

extern "C" __attribute__((visibility("default"))) const VarnHostInterface* VarnHostInterfaceTable()
{
    return standinhost::hostInterface();
}
