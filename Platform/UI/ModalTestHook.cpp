#include "Platform/UI/ModalTestHook.h"

#include "Platform/UI/ModalResponse.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <deque>
#include <mutex>

namespace platform {

namespace {

ModalTestHook* currentModalTestHook = nullptr;

// Button titles without their mnemonic marks ("&Delete" is "Delete").
QString plainButtonTitle(const QString& text)
{
    QString plain = text;
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    plain.remove(u'&');
    plain.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return plain;
}

QList<QPushButton*> pushButtonsOf(QWidget* dialog)
{
    return dialog->findChildren<QPushButton*>();
}

} // namespace

ModalAnswer ModalAnswer::button(const QString& title)
{
    ModalAnswer answer;
    answer.m_buttonTitle = title;
    return answer;
}

ModalAnswer ModalAnswer::returnCode(int code)
{
    ModalAnswer answer;
    answer.m_code = code;
    return answer;
}

ModalAnswer ModalAnswer::defaultButton()
{
    return ModalAnswer();
}

ModalAnswer ModalAnswer::choosePaths(const QStringList& paths)
{
    ModalAnswer answer;
    answer.m_paths = paths;
    return answer;
}

ModalAnswer ModalAnswer::withSuppression(bool suppressed) const
{
    ModalAnswer answer = *this;
    answer.m_suppression = suppressed;
    return answer;
}

ModalDescribing::~ModalDescribing() = default;

ModalPathAnswering::~ModalPathAnswering() = default;

struct ModalTestHook::State
{
    Mode mode;
    std::deque<ModalAnswer> answers;
    std::vector<ModalRecord> records;
};

const char* const ModalTestHook::AnswersEnvironmentVariable = "VARNEL_TEST_MODAL_ANSWERS";

ModalTestHook::ModalTestHook(Mode mode)
    : m_state(std::make_shared<State>())
    , m_previous(currentModalTestHook)
{
    m_state->mode = mode;
    currentModalTestHook = this;
}

ModalTestHook::~ModalTestHook()
{
    if (currentModalTestHook == this)
        currentModalTestHook = m_previous;
}

ModalTestHook* ModalTestHook::current()
{
    return currentModalTestHook;
}

void ModalTestHook::enqueue(const ModalAnswer& answer)
{
    m_state->answers.push_back(answer);
}

std::vector<ModalRecord> ModalTestHook::records() const
{
    return m_state->records;
}

std::shared_ptr<ModalTestHook::Entry> ModalTestHook::recordShown(QWidget* dialog, bool isSheet)
{
    ModalRecord record;
    if (auto* describing = dynamic_cast<ModalDescribing*>(dialog)) {
        record = describing->modalRecord();
    } else {
        record.kind = ModalRecord::Kind::Sheet;
        record.messageText = dialog->windowTitle();
        for (QPushButton* button : pushButtonsOf(dialog))
            record.buttons.append(plainButtonTitle(button->text()));
    }
    record.isSheet = isSheet;
    m_state->records.push_back(record);
    return std::make_shared<Entry>(m_state, m_state->records.size() - 1, dialog);
}

std::optional<ModalAnswer> ModalTestHook::takeAnswer()
{
    if (!m_state->answers.empty()) {
        ModalAnswer answer = m_state->answers.front();
        m_state->answers.pop_front();
        return answer;
    }
    if (m_state->mode == Mode::AnswerImmediately)
        return ModalAnswer::defaultButton();
    return std::nullopt;
}

void ModalTestHook::applyAnswer(QWidget* dialog, const ModalAnswer& answer, const std::function<void(int)>& end)
{
    if (answer.suppression())
        if (auto* describing = dynamic_cast<ModalDescribing*>(dialog))
            describing->setSuppressed(*answer.suppression());
    if (answer.code()) {
        end(*answer.code());
        return;
    }
    if (answer.paths()) {
        if (auto* answering = dynamic_cast<ModalPathAnswering*>(dialog)) {
            answering->answerWithPaths(*answer.paths());
            return;
        }
        qWarning("ModalTestHook: a dialog that takes no paths was answered with paths; ending with ModalResponseStop");
        end(ModalResponseStop);
        return;
    }
    const QList<QPushButton*> buttons = pushButtonsOf(dialog);
    for (QPushButton* button : buttons) {
        const bool chosen = answer.buttonTitle().isNull() ? button->isDefault()
                                                          : plainButtonTitle(button->text()) == answer.buttonTitle();
        if (chosen && button->isEnabled()) {
            button->click();
            return;
        }
    }
    qWarning("ModalTestHook: no button \"%s\" to answer with; ending with ModalResponseStop",
             qUtf8Printable(answer.buttonTitle().isNull() ? QStringLiteral("(default)") : answer.buttonTitle()));
    end(ModalResponseStop);
}

ModalTestHook::Entry::Entry(std::weak_ptr<State> state, std::size_t index, QWidget* dialog)
    : m_state(std::move(state))
    , m_index(index)
    , m_dialog(dialog)
{
}

void ModalTestHook::Entry::end(int returnCode)
{
    const auto state = m_state.lock();
    if (!state || m_index >= state->records.size())
        return;
    ModalRecord& record = state->records[m_index];
    record.returnCode = returnCode;
    if (auto* describing = dynamic_cast<ModalDescribing*>(m_dialog.data()))
        record.suppressed = describing->isSuppressed();
}

QByteArray ModalTestHook::encodeAnswers(const std::vector<ModalAnswer>& answers)
{
    QJsonArray list;
    for (const ModalAnswer& answer : answers) {
        QJsonObject entry;
        if (answer.code())
            entry.insert(QStringLiteral("code"), *answer.code());
        else if (answer.paths())
            entry.insert(QStringLiteral("paths"), QJsonArray::fromStringList(*answer.paths()));
        else if (!answer.buttonTitle().isNull())
            entry.insert(QStringLiteral("button"), answer.buttonTitle());
        if (answer.suppression())
            entry.insert(QStringLiteral("suppress"), *answer.suppression());
        list.append(entry);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

std::vector<ModalAnswer> ModalTestHook::decodeAnswers(const QByteArray& encoded)
{
    std::vector<ModalAnswer> answers;
    const QJsonDocument document = QJsonDocument::fromJson(encoded);
    for (const QJsonValue& value : document.array()) {
        const QJsonObject entry = value.toObject();
        QStringList paths;
        for (const QJsonValue& path : entry.value(QStringLiteral("paths")).toArray())
            paths.append(path.toString());
        ModalAnswer answer = entry.contains(QStringLiteral("code"))
                                 ? ModalAnswer::returnCode(entry.value(QStringLiteral("code")).toInt())
                             : entry.contains(QStringLiteral("paths")) ? ModalAnswer::choosePaths(paths)
                             : entry.contains(QStringLiteral("button"))
                                 ? ModalAnswer::button(entry.value(QStringLiteral("button")).toString())
                                 : ModalAnswer::defaultButton();
        if (entry.contains(QStringLiteral("suppress")))
            answer = answer.withSuppression(entry.value(QStringLiteral("suppress")).toBool());
        answers.push_back(answer);
    }
    return answers;
}

void ModalTestHook::installFromEnvironment()
{
#ifdef VARNEL_UI_TEST_HOOKS
    static std::once_flag once;
    std::call_once(once, [] {
        if (!qEnvironmentVariableIsSet(AnswersEnvironmentVariable))
            return;
        // Lives as long as the process.
        static ModalTestHook processHook(Mode::AnswerImmediately);
        for (const ModalAnswer& answer : decodeAnswers(qgetenv(AnswersEnvironmentVariable)))
            processHook.enqueue(answer);
    });
#endif
}

} // namespace platform
