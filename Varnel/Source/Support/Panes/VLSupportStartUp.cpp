#include "Varnel/Source/Support/Panes/VLSupportStartUp.h"

#include "Varnel/Source/Support/Panes/VLPopulateLibraryViewController.h"
#include "Varnel/Source/Support/VLPopulateLibraryOperation.h"

#include "Platform/UI/FilePanel.h"
#include "Platform/UI/ModalResponse.h"

void VLSupportStartUp()
{
    VLPopulateLibraryViewController::load();
    // An application-modal open panel: the populating task waits for it.
    VLPopulateLibraryOperation::setPlaceholderPanel([](const QString& message, const QStringList& extensions) -> QString {
        platform::FilePanel panel(platform::FilePanel::Kind::Open);
        panel.setCanChooseFiles(true);
        panel.setCanChooseDirectories(false);
        panel.setAllowsMultipleSelection(false);
        panel.setMessage(message);
        if (!extensions.isEmpty())
            panel.setAllowedFileTypes(extensions);
        return panel.runModal() == platform::ModalResponseOK ? panel.path() : QString();
    });
}
