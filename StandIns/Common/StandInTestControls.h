#pragma once

// The faults a test can make a stand-in show, read from the environment
// variable VARNEL_STANDIN_TEST_CONTROLS. Its value is a list of rules,
// separated by ';' or line breaks (blank rules are passed over); the words of
// a rule are separated by blanks:
//
//   on                                 controls on, no fault (the test interface only)
//   event <class>/<id> <n> <action>    at the n-th event of that class and ID,
//                                      four characters each ("core/getd")
//   point <name> <n> <action>          the n-th time the program reaches that
//                                      named point ("import.mid", "quit", ...)
//   refuse-import <path>               an import skips that file (the rest of
//                                      the rule is the path, blanks included)
//   quit-linger <holds> <path>         an application going away: once it quits
//                                      while a file is at <path> (the rest of
//                                      the rule, blanks included), the process
//                                      ends but leaves a child holding what
//                                      <holds> says until that file is gone:
//                                      "lock" (its open files, the library's
//                                      lock among them, its bus names given
//                                      up), "names" (its bus names, its
//                                      library closed) or "both"
//
// <n> is a count from 1, or "*" for every time. Actions:
//   delay <ms>        answer (or go on) that many milliseconds later
//   hang              never answer (or never go on)
//   refuse <status>   answer with that status in 'errn' (a point: the event
//                     whose handler reaches it)
//   kill              SIGKILL the process there
//
// Anything else is refused as a whole, with the reason: a test's typo must
// not pass as a fault that never came.
//
// Any thread: the counts are guarded.

#include "Platform/Foundation/FourCharCode.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace standin {

class StandInTestControls
{
public:
    enum class Action { None, Delay, Hang, Refuse, Kill };
    struct Effect
    {
        Action action = Action::None;
        std::int32_t argument = 0; // milliseconds for Delay, the status for Refuse
    };

    static constexpr const char* EnvironmentVariable = "VARNEL_STANDIN_TEST_CONTROLS";

    // Null, with the reason in `problem`, when the text is not a valid description.
    static std::optional<StandInTestControls> parse(const QString& text, QString* problem);

    StandInTestControls() = default;
    StandInTestControls(const StandInTestControls& other);
    StandInTestControls& operator=(const StandInTestControls& other);

    enum class LingerHolds { Lock, Names, Both };
    struct QuitLinger
    {
        LingerHolds holds = LingerHolds::Both;
        QString path;
    };
    // The quit-linger rule; none when there is none (the last rule wins).
    std::optional<QuitLinger> quitLinger() const;

    // Counts one more event of that kind; what to do with it.
    Effect eventArrived(platform::FourCharCode eventClass, platform::FourCharCode eventID);
    // Counts one more passage through that point; what to do there.
    Effect pointReached(const QString& point);
    bool refusesImportOf(const QString& path) const;

private:
    struct Rule
    {
        bool isEvent = false;
        platform::FourCharCode eventClass;
        platform::FourCharCode eventID;
        QString point;
        std::int64_t occurrence = 0; // 0: every time
        Effect effect;
    };

    mutable std::mutex m_mutex;
    std::vector<Rule> m_rules;
    QStringList m_refusedImports;
    std::optional<QuitLinger> m_quitLinger;
    std::map<std::uint64_t, std::int64_t> m_eventCounts;
    std::map<QString, std::int64_t> m_pointCounts;
};

} // namespace standin
