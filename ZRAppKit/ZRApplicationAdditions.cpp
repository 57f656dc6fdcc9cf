#include "ZRAppKit/ZRApplicationAdditions.h"

#include "Platform/UI/Application.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

void zr_beginSheet(platform::Application& application, QWidget* sheet, QWidget* window,
                   ZRSheetCompletionHandler completionHandler)
{
    auto context = std::make_shared<ZRSheetCompletionHandler>(std::move(completionHandler));
    const QPointer<QWidget> guardedSheet = sheet;
    application.beginSheet(sheet, window, [&application, guardedSheet, context](int returnCode) {
        zr_sheetDidEnd(application, guardedSheet.data(), returnCode, context);
    });
}

void zr_sheetDidEnd(platform::Application&, QWidget* sheet, int returnCode,
                    const std::shared_ptr<ZRSheetCompletionHandler>& contextInfo)
{
    const QPointer<QWidget> guardedSheet = sheet;
    if (contextInfo) {
        ZRSheetCompletionHandler handler = std::exchange(*contextInfo, nullptr);
        if (handler)
            platform::invokeCatchingExceptions([&] { handler(returnCode); },
                                               QStringLiteral("sheet completion handler"));
    }
    // Ordering out: a dialog finishes with the code, so that its own
    // finished/accepted/rejected signals still tell its owner.
    if (QWidget* shown = guardedSheet.data(); shown && shown->isVisible()) {
        if (auto* dialog = qobject_cast<QDialog*>(shown))
            dialog->done(returnCode);
        else
            shown->hide();
    }
}
