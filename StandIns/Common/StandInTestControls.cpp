#include "StandIns/Common/StandInTestControls.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>

#include <map>

namespace standin {

namespace {

std::uint64_t testControlsEventKey(platform::FourCharCode eventClass, platform::FourCharCode eventID)
{
    return (std::uint64_t(eventClass.value()) << 32) | eventID.value();
}

std::optional<std::int64_t> testControlsPositive(const QString& word)
{
    bool ok = false;
    const qlonglong value = word.toLongLong(&ok);
    if (!ok || value <= 0 || word.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return value;
}

// "<action> [argument]" from words[at...]; the words must end there.
std::optional<StandInTestControls::Effect> testControlsAction(const QStringList& words, qsizetype at, QString* problem)
{
    using Action = StandInTestControls::Action;
    if (at >= words.size()) {
        *problem = QStringLiteral("an action is missing");
        return std::nullopt;
    }
    const QString& name = words.at(at);
    StandInTestControls::Effect effect;
    qsizetype needed = 1;
    if (name == QLatin1String("hang")) {
        effect.action = Action::Hang;
    } else if (name == QLatin1String("kill")) {
        effect.action = Action::Kill;
    } else if (name == QLatin1String("delay") || name == QLatin1String("refuse")) {
        needed = 2;
        if (at + 1 >= words.size()) {
            *problem = QStringLiteral("\"%1\" needs a number").arg(name);
            return std::nullopt;
        }
        bool ok = false;
        const int number = words.at(at + 1).toInt(&ok);
        if (name == QLatin1String("delay")) {
            if (!ok || number < 0 || words.at(at + 1).startsWith(QLatin1Char('+'))) {
                *problem = QStringLiteral("bad delay \"%1\"").arg(words.at(at + 1));
                return std::nullopt;
            }
            effect.action = Action::Delay;
        } else {
            if (!ok || number == 0) {
                *problem = QStringLiteral("bad status \"%1\"").arg(words.at(at + 1));
                return std::nullopt;
            }
            effect.action = Action::Refuse;
        }
        effect.argument = number;
    } else {
        *problem = QStringLiteral("unknown action \"%1\"").arg(name);
        return std::nullopt;
    }
    if (words.size() != at + needed) {
        *problem = QStringLiteral("unexpected \"%1\"").arg(words.at(at + needed));
        return std::nullopt;
    }
    return effect;
}

} // namespace

StandInTestControls::StandInTestControls(const StandInTestControls& other)
{
    *this = other;
}

StandInTestControls& StandInTestControls::operator=(const StandInTestControls& other)
{
    if (this == &other)
        return *this;
    std::scoped_lock lock(m_mutex, other.m_mutex);
    m_rules = other.m_rules;
    m_refusedImports = other.m_refusedImports;
    m_quitLinger = other.m_quitLinger;
    m_eventCounts = other.m_eventCounts;
    m_pointCounts = other.m_pointCounts;
    return *this;
}

std::optional<StandInTestControls> StandInTestControls::parse(const QString& text, QString* problem)
{
    StandInTestControls controls;
    QString reason;
    const QStringList rules = text.split(QRegularExpression(QStringLiteral("[;\\n]")));
    for (const QString& rawRule : rules) {
        const QString rule = rawRule.trimmed();
        if (rule.isEmpty())
            continue;
        const QStringList words = rule.split(QRegularExpression(QStringLiteral("[ \\t]+")));
        const QString& kind = words.first();
        bool good = true;
        if (kind == QLatin1String("on")) {
            if (words.size() != 1) {
                reason = QStringLiteral("unexpected \"%1\"").arg(words.at(1));
                good = false;
            }
        } else if (kind == QLatin1String("refuse-import")) {
            const QString path = rule.mid(kind.size()).trimmed();
            if (path.isEmpty()) {
                reason = QStringLiteral("\"refuse-import\" needs a path");
                good = false;
            } else {
                controls.m_refusedImports << QDir::cleanPath(path);
            }
        } else if (kind == QLatin1String("quit-linger")) {
            static const std::map<QString, LingerHolds> holds{
                {QStringLiteral("lock"), LingerHolds::Lock},
                {QStringLiteral("names"), LingerHolds::Names},
                {QStringLiteral("both"), LingerHolds::Both}};
            const auto found = words.size() > 1 ? holds.find(words.at(1)) : holds.end();
            const QString path = words.size() > 2 ? rule.mid(rule.indexOf(words.at(1), kind.size()) + words.at(1).size()).trimmed() : QString();
            if (found == holds.end()) {
                reason = QStringLiteral("\"quit-linger\" needs lock, names or both");
                good = false;
            } else if (path.isEmpty()) {
                reason = QStringLiteral("\"quit-linger\" needs a path");
                good = false;
            } else {
                controls.m_quitLinger = QuitLinger{found->second, path};
            }
        } else if (kind == QLatin1String("event") || kind == QLatin1String("point")) {
            Rule parsed;
            parsed.isEvent = kind == QLatin1String("event");
            if (words.size() < 3) {
                reason = QStringLiteral("\"%1\" needs a %2 and a count").arg(kind, parsed.isEvent ? QStringLiteral("class/ID") : QStringLiteral("name"));
                good = false;
            } else if (parsed.isEvent) {
                const QString& codes = words.at(1);
                const auto eventClass = platform::FourCharCode::fromString(codes.left(4));
                const auto eventID = platform::FourCharCode::fromString(codes.mid(5));
                if (codes.size() != 9 || codes.at(4) != QLatin1Char('/') || !eventClass || !eventID) {
                    reason = QStringLiteral("bad event \"%1\" (want class/ID, four characters each)").arg(codes);
                    good = false;
                } else {
                    parsed.eventClass = *eventClass;
                    parsed.eventID = *eventID;
                }
            } else {
                parsed.point = words.at(1);
            }
            if (good) {
                const QString& count = words.at(2);
                if (count == QLatin1String("*")) {
                    parsed.occurrence = 0;
                } else if (const auto number = testControlsPositive(count)) {
                    parsed.occurrence = *number;
                } else {
                    reason = QStringLiteral("bad count \"%1\" (want a number from 1, or *)").arg(count);
                    good = false;
                }
            }
            if (good) {
                if (const auto effect = testControlsAction(words, 3, &reason)) {
                    parsed.effect = *effect;
                    controls.m_rules.push_back(parsed);
                } else {
                    good = false;
                }
            }
        } else {
            reason = QStringLiteral("unknown rule \"%1\"").arg(kind);
            good = false;
        }
        if (!good) {
            if (problem)
                *problem = QStringLiteral("%1 in \"%2\"").arg(reason, rule);
            return std::nullopt;
        }
    }
    return controls;
}

StandInTestControls::Effect StandInTestControls::eventArrived(platform::FourCharCode eventClass,
                                                              platform::FourCharCode eventID)
{
    std::lock_guard lock(m_mutex);
    const std::int64_t count = ++m_eventCounts[testControlsEventKey(eventClass, eventID)];
    for (const Rule& rule : m_rules) {
        if (rule.isEvent && rule.eventClass == eventClass && rule.eventID == eventID
            && (rule.occurrence == 0 || rule.occurrence == count))
            return rule.effect;
    }
    return {};
}

StandInTestControls::Effect StandInTestControls::pointReached(const QString& point)
{
    std::lock_guard lock(m_mutex);
    const std::int64_t count = ++m_pointCounts[point];
    for (const Rule& rule : m_rules) {
        if (!rule.isEvent && rule.point == point && (rule.occurrence == 0 || rule.occurrence == count))
            return rule.effect;
    }
    return {};
}

std::optional<StandInTestControls::QuitLinger> StandInTestControls::quitLinger() const
{
    std::lock_guard lock(m_mutex);
    return m_quitLinger;
}

bool StandInTestControls::refusesImportOf(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    return !path.isEmpty() && m_refusedImports.contains(QDir::cleanPath(path));
}

} // namespace standin
