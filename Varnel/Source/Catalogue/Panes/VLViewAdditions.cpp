#include "VLViewAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Object.h"

#include <QtWidgets/QWidget>

bool performSelectorInFirstRespondingSuperview(const QWidget* view, const QString& selector,
                                                  const platform::Value& object)
{
    for (QWidget* ancestor = view ? view->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget()) {
        auto* responder = dynamic_cast<platform::Object*>(ancestor);
        if (responder && responder->respondsToSelector(selector)) {
            responder->performSelector(selector, {object});
            return true;
        }
    }
    return false;
}

bool performSelectorInFirstRespondingSuperview(const QWidget* view, const QString& selector)
{
    return performSelectorInFirstRespondingSuperview(view, selector, platform::Value());
}
