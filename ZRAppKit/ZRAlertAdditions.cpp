#include "ZRAppKit/ZRAlertAdditions.h"

#include "Platform/UI/Alert.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QCoreApplication>

std::shared_ptr<platform::Alert> alertWithMessageText(const QString& messageText, const QString& informativeText,
                                                      const QStringList& buttonTitles)
{
    auto alert = std::make_shared<platform::Alert>();
    alert->setMessageText(messageText);
    alert->setInformativeText(informativeText);
    for (const QString& title : buttonTitles)
        alert->addButtonWithTitle(title);
    return alert;
}

void zr_beginSheetModalForWindow(platform::Alert& alert, QWidget* window, ZRSheetCompletionHandler completionHandler)
{
    auto context = std::make_shared<ZRSheetCompletionHandler>(std::move(completionHandler));
    platform::Alert* plain = &alert;
    alert.beginSheetModalForWindow(window, [plain, context](int returnCode) {
        zr_alertDidEnd(*plain, returnCode, context);
    });
}

void zr_alertDidEnd(platform::Alert&, int returnCode, const std::shared_ptr<ZRSheetCompletionHandler>& contextInfo)
{
    if (!contextInfo)
        return;
    ZRSheetCompletionHandler handler = std::exchange(*contextInfo, nullptr);
    if (handler)
        platform::invokeCatchingExceptions([&] { handler(returnCode); }, QStringLiteral("alert completion handler"));
}

void ZRBeginAlertSheetWithMessage(const QString& title, QWidget* window, const QString& message)
{
    auto alert = std::make_shared<platform::Alert>();
    alert->setMessageText(title);
    alert->setInformativeText(message);
    alert->addButtonWithTitle(QCoreApplication::translate("Alert", "OK"));
    alert->beginSheetModalForWindow(window, nullptr);
}
