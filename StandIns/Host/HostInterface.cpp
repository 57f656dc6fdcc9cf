#include "StandIns/Host/HostInterface.h"

#include "StandIns/Common/StandInApplication.h"
#include "StandIns/Host/HostSurface.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Processes/DistributedNotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

// A tagged value handed to the plug-in: a platform value, its UTF-8 form when
// it is a string, and a count of references.
struct VarnHostValue
{
    explicit VarnHostValue(platform::Value v)
        : value(std::move(v))
    {
        if (value.isString())
            utf8 = value.string().toStdString();
    }
    std::atomic<int> references{1};
    platform::Value value;
    std::string utf8;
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
        platform::ValueArray items = array->value.array();
        items.push_back(item->value);
        array->value = platform::Value(std::move(items));
        return 1;
    });
}
int hostDictionarySet(VarnHostValue* dictionary, const char* key, const VarnHostValue* item)
{
    return hostInterfaceGuard("dictionarySet", 0, [&] {
        if (!dictionary || !key || !item || !dictionary->value.isDictionary())
            return 0;
        platform::ValueDictionary entries = dictionary->value.dictionary();
        entries[QString::fromUtf8(key)] = item->value;
        dictionary->value = platform::Value(std::move(entries));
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
VarnHostValue* hostDefaultsValue(const char* key)
{
    return hostInterfaceGuard("defaultsValue", static_cast<VarnHostValue*>(nullptr), [&]() -> VarnHostValue* {
        if (!key)
            return nullptr;
        const QString name = QString::fromUtf8(key);
        if (auto* standIn = standin::StandInApplication::instance())
            return hostInterfaceWrap(standIn->defaults().objectForKey(name));
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        return defaults ? hostInterfaceWrap(defaults->objectForKey(name)) : nullptr;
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
};

} // namespace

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
