#include "StandIns/Common/StandInApplication.h"

#include "StandIns/Common/StandInLibraryLockEvents.h"
#include "StandIns/Common/StandInProcessEvents.h"
#include "StandIns/Common/StandInTestControls.h"
#include "StandIns/Common/StandInTestInterface.h"

#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Processes/RunningApplications.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <vector>

extern char** environ;

// How long each event's handler ran, a line per event (info, off unless
// enabled): the time a client waited on this application's own work.
Q_LOGGING_CATEGORY(lcStandInEvents, "varnel.standin.events", QtWarningMsg)

namespace standin {

using platform::AEDescriptor;
using platform::AEEventServer;
using platform::AEStatus;
using platform::AESuspendedEvent;
using platform::fourCC;
namespace aestatus = platform::aestatus;
namespace aetype = platform::aetype;

namespace {

StandInApplication* standInApplicationInstance = nullptr;

// The answer to any event but the quit itself while the process quits.
constexpr AEStatus StandInQuittingStatus = aestatus::EventFailed;

std::pair<platform::FourCharCode, platform::FourCharCode> standInClassAndID(const AEDescriptor& event)
{
    platform::FourCharCode eventClass, eventID;
    AEDescriptor code;
    if (event.attribute(aetype::KeyEventClass, aetype::Type, code) == aestatus::NoError)
        code.getData(&eventClass, sizeof eventClass);
    if (event.attribute(aetype::KeyEventID, aetype::Type, code) == aestatus::NoError)
        code.getData(&eventID, sizeof eventID);
    return {eventClass, eventID};
}

void standInPutError(AEDescriptor& reply, AEStatus status, const QString& text)
{
    reply.putKeyedItem(fourCC("errn"), AEDescriptor::create(aetype::SInt32, &status, sizeof status));
    if (!text.isEmpty())
        reply.putKeyedItem(fourCC("errs"), AEDescriptor::create(aetype::UnicodeText, text.utf16(), text.size() * 2));
}

[[noreturn]] void standInKillSelf()
{
    std::fflush(nullptr);
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

[[noreturn]] void standInHangForever()
{
    for (;;)
        ::pause();
}

// The child a going-away process leaves: it holds what it inherited (the bus
// connection, open files and their locks) while the file at `path` is there,
// ten minutes at most. It runs the forking thread alone, so it makes only
// calls that are safe after fork() in a threaded process.
[[noreturn]] void standInLingerWhile(const char* path)
{
    const timespec tick{0, 20 * 1000 * 1000};
    for (int ticks = 0; ticks < 10 * 60 * 50 && ::access(path, F_OK) == 0; ++ticks)
        ::nanosleep(&tick, nullptr);
    ::_exit(0);
}

} // namespace

class StandInApplication::Private
{
public:
    using Effect = StandInTestControls::Effect;
    using Action = StandInTestControls::Action;

    struct HeldEvent
    {
        std::unique_ptr<AESuspendedEvent> event;
        Effect effect;
    };

    Options options;
    LaunchReceived received;
    std::shared_ptr<platform::Bundle> bundle;
    std::shared_ptr<platform::UserDefaults> defaults;

    bool controlsOn = false;
    std::optional<StandInTestControls> controls;
    QString controlsProblem;
    enum class QuitSwitch { Quit, Refuse, Hang } quitSwitch = QuitSwitch::Quit;

    // Main thread only, below.
    bool started = false;
    bool ready = false;
    bool quitting = false;
    bool quitAnswered = false;
    std::deque<HeldEvent> held;
    std::function<void(std::function<void()>)> quitHook;
    std::vector<std::unique_ptr<AESuspendedEvent>> hung;
    // The next dispatch runs a held event's handler (set by deliver()).
    bool delivering = false;
    // Handlers running now, and the refusal a point asked of the innermost.
    int handlerDepth = 0;
    std::optional<AEStatus> refusal;
    std::map<QString, std::function<QVariant()>> states;

    AEStatus dispatch(const AEDescriptor& event, AEDescriptor& reply, const AEEventServer::Handler& handler)
    {
        if (std::exchange(delivering, false))
            return runHandler(event, reply, handler);
        const auto [eventClass, eventID] = standInClassAndID(event);
        if (quitting) {
            standInPutError(reply, StandInQuittingStatus, QStringLiteral("The application is quitting."));
            return StandInQuittingStatus;
        }
        const Effect effect = controls ? controls->eventArrived(eventClass, eventID) : Effect();
        if (!ready) {
            if (auto waiting = AEEventServer::holdCurrentEvent()) {
                held.push_back({std::move(waiting), effect});
                return aestatus::NoError;
            }
        }
        if (effect.action == Action::None)
            return runHandler(event, reply, handler);
        apply(AEEventServer::holdCurrentEvent(), effect);
        return aestatus::NoError;
    }

    AEStatus runHandler(const AEDescriptor& event, AEDescriptor& reply, const AEEventServer::Handler& handler)
    {
        if (!handler)
            return aestatus::EventNotHandled;
        struct Depth
        {
            Private& d;
            std::optional<AEStatus> outer;
            explicit Depth(Private& owner) : d(owner), outer(std::exchange(owner.refusal, std::nullopt)) { ++d.handlerDepth; }
            ~Depth()
            {
                --d.handlerDepth;
                d.refusal = outer;
            }
        } depth(*this);
        // The outermost handler's time holds that of events served within it.
        QElapsedTimer timer;
        const bool timed = handlerDepth == 1 && lcStandInEvents().isInfoEnabled();
        if (timed)
            timer.start();
        AEStatus status = handler(event, reply);
        if (refusal) {
            status = *refusal;
            standInPutError(reply, status, QString());
        }
        if (timed) {
            const auto [eventClass, eventID] = standInClassAndID(event);
            qCInfo(lcStandInEvents).noquote() << QStringLiteral("Handled %1/%2 in %3 ms")
                                                     .arg(eventClass.toString(), eventID.toString())
                                                     .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 3);
        }
        return status;
    }

    // Runs a held event now, through its handler.
    void deliver(std::unique_ptr<AESuspendedEvent> event)
    {
        delivering = true;
        AEEventServer::deliverHeldEvent(std::move(event));
        delivering = false;
    }

    // Does to a held event what a test control says.
    void apply(std::unique_ptr<AESuspendedEvent> event, const Effect& effect)
    {
        if (!event)
            return;
        switch (effect.action) {
        case Action::None:
            deliver(std::move(event));
            return;
        case Action::Delay: {
            auto later = std::make_shared<std::unique_ptr<AESuspendedEvent>>(std::move(event));
            QTimer::singleShot(effect.argument, qApp, [this, later] {
                if (quitting) {
                    AEDescriptor reply = (*later)->reply();
                    standInPutError(reply, StandInQuittingStatus, QStringLiteral("The application is quitting."));
                    (*later)->resume(reply);
                    return;
                }
                deliver(std::move(*later));
            });
            return;
        }
        case Action::Hang:
            event->abandonForTesting();
            hung.push_back(std::move(event));
            return;
        case Action::Refuse: {
            AEDescriptor reply = event->reply();
            standInPutError(reply, effect.argument, QString());
            event->resume(reply);
            return;
        }
        case Action::Kill:
            standInKillSelf();
        }
    }

    // What a control does at a point; refusals are the caller's.
    void applyAtPoint(const QString& point, const Effect& effect)
    {
        switch (effect.action) {
        case Action::None:
            return;
        case Action::Delay:
            QThread::msleep(static_cast<unsigned long>(effect.argument));
            return;
        case Action::Hang:
            standInHangForever();
        case Action::Kill:
            standInKillSelf();
        case Action::Refuse:
            if (platform::MainQueue::isMainThread() && handlerDepth > 0)
                refusal = effect.argument;
            else
                std::fprintf(stderr, "Stand-in: no event to refuse at \"%s\"\n", qPrintable(point));
            return;
        }
    }

    AEStatus quitRequested(const AEDescriptor&, AEDescriptor&)
    {
        noteProcessRequest(fourCC("quit"));
        if (controlsOn && quitSwitch == QuitSwitch::Refuse)
            return AEStatus(-128);
        if (controlsOn && quitSwitch == QuitSwitch::Hang) {
            if (auto event = AEEventServer::suspendCurrentEvent()) {
                event->abandonForTesting();
                hung.push_back(std::move(event));
            }
            return aestatus::NoError;
        }
        const Effect effect = controls ? controls->pointReached(QStringLiteral("quit")) : Effect();
        if (effect.action == Action::Refuse)
            return effect.argument;
        applyAtPoint(QStringLiteral("quit"), effect);
        quitting = true;
        std::shared_ptr<AESuspendedEvent> event = AEEventServer::suspendCurrentEvent();
        // Going away with the library still open.
        if (const auto linger = lingerNow(); linger && linger->holds != LingerHolds::Names) {
            if (event)
                event->resume(event->reply());
            goAwayLingering(*linger);
        }
        auto proceed = [this, event] {
            platform::MainQueue::async([this, event] { finishQuit(event); });
        };
        if (quitHook)
            quitHook(proceed);
        else
            finishQuit(event);
        return aestatus::NoError;
    }

    void finishQuit(const std::shared_ptr<AESuspendedEvent>& event)
    {
        if (std::exchange(quitAnswered, true))
            return;
        if (event)
            event->resume(event->reply());
        QTimer::singleShot(0, qApp, [this] {
            // Going away once the library is closed.
            if (const auto linger = lingerNow(); linger && linger->holds == LingerHolds::Names)
                goAwayLingering(*linger);
            QCoreApplication::exit(0);
        });
    }

    using QuitLinger = StandInTestControls::QuitLinger;
    using LingerHolds = StandInTestControls::LingerHolds;

    // The quit-linger rule while its file is there.
    std::optional<QuitLinger> lingerNow() const
    {
        if (!controls)
            return std::nullopt;
        std::optional<QuitLinger> linger = controls->quitLinger();
        if (!linger || !QFileInfo::exists(linger->path))
            return std::nullopt;
        return linger;
    }

    // Ends the process at once, leaving a child that holds what the rule
    // says: with "lock" the bus names are given up first.
    [[noreturn]] static void goAwayLingering(const QuitLinger& linger)
    {
        if (linger.holds == LingerHolds::Lock) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            const QString own = bus.baseService();
            if (const QDBusConnectionInterface* names = bus.interface()) {
                for (const QString& name : names->registeredServiceNames().value())
                    if (!name.startsWith(QLatin1Char(':')) && names->serviceOwner(name).value() == own)
                        bus.unregisterService(name);
            }
        }
        const QByteArray path = QFile::encodeName(linger.path);
        std::fflush(nullptr);
        if (::fork() == 0)
            standInLingerWhile(path.constData());
        // No destructor runs: one would unlock the files the child holds.
        ::_exit(0);
    }

    QString defaultValueText(const QString& key) const
    {
        const platform::Value value = defaults->objectForKey(key);
        if (!value.hasValue())
            return QString();
        return QString::fromUtf8(platform::dataFromPropertyList(value, platform::PropertyListFormat::Xml, nullptr));
    }
};

StandInApplication::StandInApplication(int argc, char** argv, Options options) : d(std::make_unique<Private>())
{
    // A stand-in started by a test ends with it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    standInApplicationInstance = this;
    d->options = options;
    for (int i = 0; i < argc; ++i)
        d->received.arguments << QString::fromLocal8Bit(argv[i]);
    for (char** entry = environ; entry && *entry; ++entry)
        d->received.environment << QString::fromLocal8Bit(*entry);
    d->received.flags = platform::RunningApplications::receivedLaunchFlags();

    d->bundle = platform::Bundle::main();
    const platform::ValueDictionary arguments =
        platform::UserDefaults::argumentDomainFromLaunchArguments(d->received.arguments);
    for (const auto& [key, value] : arguments)
        d->received.argumentDomain << key + QLatin1Char('=') + value.toString();
    d->defaults = std::make_shared<platform::UserDefaults>(bundleIdentifier());
    d->defaults->setArgumentDomain(arguments);

    const QString description = qEnvironmentVariable(StandInTestControls::EnvironmentVariable);
    d->controlsOn = options.testControlsAlwaysOn || !description.isEmpty();
    if (d->controlsOn) {
        d->controls = StandInTestControls::parse(description, &d->controlsProblem);
        if (d->received.arguments.contains(QStringLiteral("--refuse-quit")))
            d->quitSwitch = Private::QuitSwitch::Refuse;
        else if (d->received.arguments.contains(QStringLiteral("--hang-quit")))
            d->quitSwitch = Private::QuitSwitch::Hang;
    }
}

StandInApplication::~StandInApplication()
{
    platform::AEEventServer::setDispatcher(nullptr);
    if (standInApplicationInstance == this)
        standInApplicationInstance = nullptr;
}

StandInApplication* StandInApplication::instance()
{
    return standInApplicationInstance;
}

QString StandInApplication::bundleIdentifier() const
{
    return d->bundle ? d->bundle->bundleIdentifier() : QString();
}

QString StandInApplication::bundleVersion() const
{
    if (!d->bundle)
        return QString();
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        const platform::Value value = d->bundle->objectForInfoDictionaryKey(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return QString();
}

platform::UserDefaults& StandInApplication::defaults()
{
    return *d->defaults;
}

QStringList StandInApplication::launchArguments() const
{
    return d->received.arguments;
}

QStringList StandInApplication::argumentDomainEntries() const
{
    return d->received.argumentDomain;
}

bool StandInApplication::start(platform::ErrorPtr* error)
{
    const auto fail = [error](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        platform::setError(error, platform::Error::create(platform::POSIXErrorDomain, EINVAL,
                                                          {{platform::LocalizedDescriptionKey, platform::Value(text)}}));
        return false;
    };
    if (d->started)
        return true;
    if (d->controlsOn && !d->controls)
        return fail(QStringLiteral("Stand-in: %1 refused: %2")
                        .arg(QLatin1String(StandInTestControls::EnvironmentVariable), d->controlsProblem));
    installProcessEventHandlers(d->received, d->controlsOn);
    if (d->controlsOn)
        installLibraryLockEventHandlers();
    AEEventServer::installEventHandler(fourCC("aevt"), fourCC("quit"), [this](const AEDescriptor& event, AEDescriptor& reply) {
        return d->quitRequested(event, reply);
    });
    AEEventServer::setDispatcher([this](const AEDescriptor& event, AEDescriptor& reply, const AEEventServer::Handler& handler) {
        return d->dispatch(event, reply, handler);
    });
    if (d->controlsOn) {
        StandInTestSources sources;
        sources.defaultValue = [this](const QString& key) { return d->defaultValueText(key); };
        sources.launchArguments = [this] { return d->received.arguments; };
        sources.environment = [this] { return d->received.environment; };
        sources.argumentDomain = [this] { return d->received.argumentDomain; };
        sources.stateNames = [this] {
            QStringList names;
            for (const auto& entry : d->states)
                names << entry.first;
            return names;
        };
        sources.state = [this](const QString& name) {
            const auto found = d->states.find(name);
            return found == d->states.end() ? QVariant() : found->second();
        };
        if (!registerTestInterface(std::move(sources)))
            std::fprintf(stderr, "Stand-in: cannot serve the test interface on the session bus\n");
    }
    if (!AEEventServer::startForMainBundle()) {
        AEEventServer::setDispatcher(nullptr);
        return fail(QStringLiteral("Stand-in: cannot serve Apple events on the session bus as %1").arg(bundleIdentifier()));
    }
    d->started = true;
    return true;
}

void StandInApplication::setReady()
{
    // Not ready until the queue is empty: an event that comes while a held
    // one runs (a handler that waits for a reply serves events) queues behind.
    while (!d->held.empty()) {
        Private::HeldEvent next = std::move(d->held.front());
        d->held.pop_front();
        d->apply(std::move(next.event), next.effect);
    }
    d->ready = true;
}

bool StandInApplication::isReady() const
{
    return d->ready;
}

bool StandInApplication::isQuitting() const
{
    return d->quitting;
}

void StandInApplication::setQuitHook(std::function<void(std::function<void()> proceed)> hook)
{
    d->quitHook = std::move(hook);
}

void StandInApplication::checkpoint(const QString& point)
{
    if (!d->controls)
        return;
    d->applyAtPoint(point, d->controls->pointReached(point));
}

void StandInApplication::checkpointThen(const QString& point, std::function<void()> then)
{
    const Private::Effect effect = d->controls ? d->controls->pointReached(point) : Private::Effect();
    if (effect.action != StandInTestControls::Action::Delay) {
        d->applyAtPoint(point, effect);
        then();
        return;
    }
    QTimer::singleShot(effect.argument, QCoreApplication::instance(), std::move(then));
}

bool StandInApplication::refusesImportOf(const QString& path) const
{
    return d->controls && d->controls->refusesImportOf(path);
}

void StandInApplication::setTestState(const QString& name, std::function<QVariant()> provider)
{
    d->states[name] = std::move(provider);
}

bool StandInApplication::testControlsEnabled() const
{
    return d->controlsOn;
}

} // namespace standin
