#pragma once

// Records every sheet, alert and error sheet the application shows, and
// answers it, so that tests run real dialogs offscreen without anything
// waiting for a person.
//
// While a hook is installed (it installs itself for its lifetime; hooks
// nest), each sheet that appears and each application-modal run is recorded
// (texts, buttons) and then answered by the first scripted answer of the
// queue, or, when the queue is empty, by its default button when the hook
// answers immediately, or not at all when it only records (the test ends the
// sheet itself). A sheet is answered from the event loop, after beginSheet()
// has returned; an application-modal run is answered at once. An answer
// names a button by its title (the button is clicked, so the sheet's own code
// runs) or gives a return code (the sheet is ended with it), and may set the
// alert's suppression check box first.
//
// In test builds a child process takes scripted answers from the environment
// variable named by AnswersEnvironmentVariable (encodeAnswers()); the hook
// it makes answers immediately once the script is used up. Release builds
// ignore the variable. Main thread.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <QtCore/QPointer>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace platform {

// What was shown, and how it ended.
struct ModalRecord
{
    enum class Kind { Sheet, Alert, ErrorSheet };

    Kind kind = Kind::Sheet;
    // False for an application-modal run.
    bool isSheet = true;
    // An alert's message and informative texts; a sheet of another kind
    // gives its window title as the message.
    QString messageText;
    QString informativeText;
    // An alert's buttons in the order they were added; another sheet's push
    // buttons in the order they were made.
    QStringList buttons;
    bool showsSuppressionButton = false;
    // Once it has ended: the return code and the suppression box's state.
    std::optional<int> returnCode;
    bool suppressed = false;
};

class ModalAnswer
{
public:
    // Clicks the button with this title.
    static ModalAnswer button(const QString& title);
    // Ends the sheet with this return code.
    static ModalAnswer returnCode(int code);
    // Clicks the default button (ends with ModalResponseStop when there is none).
    static ModalAnswer defaultButton();
    // Chooses these paths in a file panel and confirms them (ModalPathAnswering).
    static ModalAnswer choosePaths(const QStringList& paths);
    // Sets the suppression check box before answering.
    ModalAnswer withSuppression(bool suppressed) const;

    const QString& buttonTitle() const { return m_buttonTitle; }
    std::optional<int> code() const { return m_code; }
    std::optional<bool> suppression() const { return m_suppression; }
    const std::optional<QStringList>& paths() const { return m_paths; }

private:
    QString m_buttonTitle;
    std::optional<QStringList> m_paths;
    std::optional<int> m_code;
    std::optional<bool> m_suppression;
};

// A dialog that describes itself to the hook (alerts do).
class ModalDescribing
{
public:
    virtual ~ModalDescribing();
    virtual ModalRecord modalRecord() const = 0;
    virtual bool isSuppressed() const = 0;
    virtual void setSuppressed(bool suppressed) = 0;
};

// A dialog that can be answered with paths (the file panels): it takes them
// as the user's choice and confirms, running its own checks; a refused
// choice leaves it open.
class ModalPathAnswering
{
public:
    virtual ~ModalPathAnswering();
    virtual void answerWithPaths(const QStringList& paths) = 0;
};

class ModalTestHook
{
public:
    enum class Mode { AnswerImmediately, RecordOnly };

    static const char* const AnswersEnvironmentVariable;  // "VARNEL_TEST_MODAL_ANSWERS"

    explicit ModalTestHook(Mode mode = Mode::AnswerImmediately);
    ~ModalTestHook();
    ModalTestHook(const ModalTestHook&) = delete;
    ModalTestHook& operator=(const ModalTestHook&) = delete;

    void enqueue(const ModalAnswer& answer);
    std::vector<ModalRecord> records() const;

    // The hook installed last; null when none.
    static ModalTestHook* current();

    // The scripted answers in the environment variable's form, and back.
    static QByteArray encodeAnswers(const std::vector<ModalAnswer>& answers);
    static std::vector<ModalAnswer> decodeAnswers(const QByteArray& encoded);
    // Installs a hook for the process when the variable is set (test builds only).
    static void installFromEnvironment();

    // ---- for the application

    // One presentation on the record; end() fills in how it ended.
    class Entry;
    std::shared_ptr<Entry> recordShown(QWidget* dialog, bool isSheet);
    // The next answer: scripted, else the default when answering immediately.
    std::optional<ModalAnswer> takeAnswer();
    // The answer applied to `dialog`: suppression, then the click or the code.
    // `end` ends it with a return code.
    static void applyAnswer(QWidget* dialog, const ModalAnswer& answer, const std::function<void(int)>& end);

private:
    struct State;
    std::shared_ptr<State> m_state;
    ModalTestHook* m_previous;
};

class ModalTestHook::Entry
{
public:
    Entry(std::weak_ptr<State> state, std::size_t index, QWidget* dialog);
    void end(int returnCode);

private:
    std::weak_ptr<State> m_state;
    std::size_t m_index;
    QPointer<QWidget> m_dialog;
};

} // namespace platform
