#pragma once

// Sheets that report their end to a callback instead of a delegate method.
//
// zr_beginSheet() begins `sheet` on `window` (Application::beginSheet); a
// copy of the handler travels as the context and is held until the sheet
// ends. zr_sheetDidEnd() then calls the handler with the return code,
// releases it, and only then orders the sheet out: the sheet is still on
// screen while the handler runs. Main thread.

#include <functional>
#include <memory>

class QWidget;

namespace platform {
class Application;
}

using ZRSheetCompletionHandler = std::function<void(int returnCode)>;

void zr_beginSheet(platform::Application& application, QWidget* sheet, QWidget* window,
                   ZRSheetCompletionHandler completionHandler);

// The sheet's did-end; `contextInfo` holds the handler, emptied once called.
void zr_sheetDidEnd(platform::Application& application, QWidget* sheet, int returnCode,
                    const std::shared_ptr<ZRSheetCompletionHandler>& contextInfo);
