#include "ZRAppKit/ZRResponderAdditions.h"

#include "ZRAppKit/ZRErrorSheetPresenter.h"

#include "Platform/UI/UserInterfaceItem.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

bool zr_validateUserInterfaceItem(platform::Object& responder, platform::UserInterfaceItem& item)
{
    const QString action = item.action();
    if (action.isEmpty())
        return false;
    const QString validator = QStringLiteral("validate_%1").arg(action);
    if (!responder.respondsToSelector(validator))
        return false;
    return responder.performSelector(validator, {platform::Value::fromObject(&item)}).toBool();
}

void zr_presentError(platform::Object&, platform::ErrorPtr error, QWidget* window,
                     const ZRRecoveryCompletionHandler::Function& completionHandler)
{
    ZRErrorSheetPresenter presenter(window);
    zr_presentError(presenter, std::move(error), completionHandler);
}
