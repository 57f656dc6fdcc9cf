#include "Platform/UI/ErrorSheet.h"

#include "Platform/UI/Alert.h"
#include "Platform/UI/ModalResponse.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QCoreApplication>

namespace platform {

namespace {

std::optional<std::size_t> chosenRecoveryOption(const Error& error, int returnCode)
{
    const auto options = static_cast<int>(error.localizedRecoveryOptions().size());
    const int index = returnCode - AlertFirstButtonReturn;
    if (options == 0 || index < 0 || index >= options)
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

} // namespace

std::shared_ptr<Alert> ErrorSheet::alertForError(const Error& error)
{
    auto alert = std::make_shared<Alert>();
    alert->setPurpose(Alert::Purpose::ErrorSheet);
    alert->setMessageText(error.localizedDescription());
    alert->setInformativeText(error.localizedRecoverySuggestion());
    const QStringList options = error.localizedRecoveryOptions();
    if (options.isEmpty())
        alert->addButtonWithTitle(QCoreApplication::translate("Alert", "OK"));
    for (const QString& option : options)
        alert->addButtonWithTitle(option);
    return alert;
}

void ErrorSheet::begin(const ErrorPtr& error, QWidget* window, ChoiceHandler didChoose)
{
    if (!error)
        return;
    auto alert = alertForError(*error);
    auto finish = [error, didChoose = std::move(didChoose)](int returnCode) {
        if (didChoose)
            invokeCatchingExceptions([&] { didChoose(chosenRecoveryOption(*error, returnCode)); },
                                     QStringLiteral("error sheet handler"));
    };
    if (!window) {
        finish(alert->runModal());
        return;
    }
    alert->beginSheetModalForWindow(window, std::move(finish));
}

void ErrorSheet::presentError(const ErrorPtr& error, QWidget* window, PresentationHandler didPresent)
{
    if (!error)
        return;
    auto presented = std::make_shared<bool>(false);
    auto done = [didPresent = std::move(didPresent), presented](bool didRecover) {
        if (std::exchange(*presented, true))
            return;
        if (didPresent)
            invokeCatchingExceptions([&] { didPresent(didRecover); }, QStringLiteral("error presentation handler"));
    };
    begin(error, window, [error, done](std::optional<std::size_t> option) {
        const auto attempter = option ? error->recoveryAttempter() : nullptr;
        bool attempted = false;
        if (attempter)
            invokeCatchingExceptions(
                [&] { attempted = attempter->attemptRecoveryFromError(error, *option, done); },
                QStringLiteral("recovery attempter"));
        if (!attempted)
            done(false);
    });
}

} // namespace platform
