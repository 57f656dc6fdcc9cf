#include "StandIns/iPhoto/ArchiveWinController.h"

#include "StandIns/iPhoto/PhotoDocument.h"

#include "StandIns/Host/HostRuntime.h"

namespace iphotostandin {

const platform::Class& ArchiveWinController::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ArchiveWinController>(QStringLiteral("ArchiveWinController"))
            .attribute<&ArchiveWinController::windowTitle>(QStringLiteral("windowTitle"))
            .method<&ArchiveWinController::windowTitleForDocumentDisplayName>(QStringLiteral("windowTitleForDocumentDisplayName:"))
            .method<&ArchiveWinController::synchronizeWindowTitleWithDocumentName>(QStringLiteral("synchronizeWindowTitleWithDocumentName"))
            .method<&ArchiveWinController::windowTitle>(QStringLiteral("windowTitle")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ArchiveWinController);

void ArchiveWinController::synchronizeWindowTitleWithDocumentName()
{
    const auto document = m_document.lock();
    const QString displayName = document ? document->displayName() : QString();
    const platform::Value title = standinhost::HostRuntime::send(platform::Value::fromObject(this),
                                                                 QStringLiteral("windowTitleForDocumentDisplayName:"),
                                                                 {platform::Value(displayName)});
    m_title = title.isString() ? title.toString() : displayName;
}

} // namespace iphotostandin
