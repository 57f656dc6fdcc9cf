#include "VLAddLibraryHelper.h"

#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/FilePanel.h"
#include "Platform/UI/ModalResponse.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace vladdlibraryhelper {

constexpr std::int32_t ItemExistsError = 1104;

// The folder a panel starts in: the stored one with "~" expanded, else the
// pictures folder, where the photo applications keep their libraries.
QString defaultDirectory(const QString& key)
{
    const QString stored = platform::UserDefaults::standardUserDefaults()->stringForKey(key);
    if (stored.isEmpty())
        return platform::StandardPaths::picturesFolder();
    return platform::stringByExpandingTildeInPath(stored);
}

// The folder holding the chosen item.
void storeFolderOfPath(const QString& path, const QString& key)
{
    platform::UserDefaults::standardUserDefaults()->setString(QFileInfo(path).absolutePath(), key);
}

// Whether anything, a dangling link included, is at the path.
bool somethingExistsAtPath(const QString& path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

} // namespace vladdlibraryhelper

const QString VLAddLibraryHelper::ChooseLibraryDefaultDirectoryKey = QStringLiteral("chooseLibraryDefaultDirectory");
const QString VLAddLibraryHelper::NewLibraryDefaultDirectoryKey = QStringLiteral("newLibraryDefaultDirectory");

const platform::Class& VLAddLibraryHelper::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLAddLibraryHelper>(QStringLiteral("VLAddLibraryHelper")).factory());
    return cls;
}

PLATFORM_REGISTER_CLASS(VLAddLibraryHelper);

VLAddLibraryHelper::VLAddLibraryHelper() = default;

VLAddLibraryHelper::~VLAddLibraryHelper()
{
    delete m_createLibraryPanel.data();
    delete m_chooseLibraryPanel.data();
}

std::shared_ptr<VLAddLibraryHelper> VLAddLibraryHelper::addLibraryHelper()
{
    return std::make_shared<VLAddLibraryHelper>();
}

platform::FilePanel* VLAddLibraryHelper::prepareChooseLibraryPanel()
{
    if (!m_chooseLibraryPanel)
        m_chooseLibraryPanel = new platform::FilePanel(platform::FilePanel::Kind::Open);
    platform::FilePanel* panel = m_chooseLibraryPanel;
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(true);
    panel->setAllowsMultipleSelection(false);
    panel->setValidationDelegate([this](platform::FilePanel& p, const QString& path, platform::ErrorPtr* error) {
        return panelValidateURL(p, QUrl::fromLocalFile(path), error);
    });
    // 'iPlb' names the library package type where folders carry file types;
    // here a library is a package or a plain folder.
    panel->setAllowedFileTypes({QStringLiteral("'iPlb'"), QStringLiteral("photolibrary"), QStringLiteral("aplibrary")});
    return panel;
}

QUrl VLAddLibraryHelper::runChooseLibraryPanel()
{
    platform::FilePanel* panel = prepareChooseLibraryPanel();
    return panel->runModal() == platform::ModalResponseOK ? panel->URL() : QUrl();
}

void VLAddLibraryHelper::assertNoSheetOpen() const
{
    if (m_sheetOpen)
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            QStringLiteral("Tried to use VLAddLibraryHelper instance that already has a file selection panel open"));
}

void VLAddLibraryHelper::beginChooseLibrarySheetModalForWindow(QWidget* window, const QString& prompt,
                                                               AddCompletionHandler completionHandler)
{
    assertNoSheetOpen();
    platform::FilePanel* panel = prepareChooseLibraryPanel();
    const QString directory =
        vladdlibraryhelper::defaultDirectory(ChooseLibraryDefaultDirectoryKey);
    panel->setPrompt(!prompt.isNull() ? prompt
                                      : ZRLocalizedStringWithDefaultValue(
                                            QStringLiteral("VLAddLibraryHelper.chooseLibraryPrompt"),
                                            QStringLiteral("Add")));
    panel->setDirectory(directory);
    m_addCompletionHandler = std::move(completionHandler);
    m_parentWindow = window;
    m_sheetOpen = true;
    auto self = std::static_pointer_cast<VLAddLibraryHelper>(shared_from_this());
    panel->beginSheetModalForWindow(window, [self](int response) { self->chooseSheetDidEnd(response); });
}

void VLAddLibraryHelper::chooseSheetDidEnd(int response)
{
    platform::FilePanel* panel = m_chooseLibraryPanel;
    const QUrl chosen = panel ? panel->URL() : QUrl();
    if (panel)
        panel->hide();
    const AddCompletionHandler handler = std::move(m_addCompletionHandler);
    m_addCompletionHandler = nullptr;
    m_parentWindow = nullptr;
    m_sheetOpen = false;
    if (response != platform::ModalResponseOK || chosen.isEmpty())
        return;
    vladdlibraryhelper::storeFolderOfPath(chosen.toLocalFile(), ChooseLibraryDefaultDirectoryKey);
    if (handler)
        handler(chosen);
}

platform::FilePanel* VLAddLibraryHelper::prepareCreateLibraryPanel()
{
    if (!m_createLibraryPanel)
        m_createLibraryPanel = new platform::FilePanel(platform::FilePanel::Kind::Save);
    platform::FilePanel* panel = m_createLibraryPanel;
    panel->setPrompt(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLAddLibraryHelper.createLibraryPrompt"),
                                                       QStringLiteral("Create")));
    panel->setValidationDelegate([this](platform::FilePanel& p, const QString& path, platform::ErrorPtr* error) {
        return panelValidateURL(p, QUrl::fromLocalFile(path), error);
    });
    return panel;
}

void VLAddLibraryHelper::beginNewLibrarySheetWithName(const QString& name, const QString& prompt, QWidget* window,
                                                      QWidget* accessoryView, NewCompletionHandler completionHandler,
                                                      CancellationHandler cancellationHandler)
{
    assertNoSheetOpen();
    platform::FilePanel* panel = prepareCreateLibraryPanel();
    const QString directory = vladdlibraryhelper::defaultDirectory(NewLibraryDefaultDirectoryKey);
    const QString libraryName =
        !name.isNull() ? name
                       : ZRLocalizedStringWithDefaultValue(QStringLiteral("VLAddLibraryHelper.defaultLibraryName"),
                                                           QStringLiteral("New Library"));
    if (!prompt.isNull())
        panel->setPrompt(prompt);

    const auto installed = VLIPhotoVersion();
    const bool packaged =
        ZRVersionNumberIsAtLeast(installed, QStringLiteral("9.3"));
    QString proposal;
    if (packaged) {
        panel->setAllowedFileTypes({QStringLiteral("photolibrary")});
        panel->setCanSelectHiddenExtension(true);
        proposal = QFileInfo(uniqueFilePathForName(currentThreadFileManager(),
                                                   libraryName + QStringLiteral(".photolibrary"), directory))
                       .fileName();
    } else {
        panel->setAllowedFileTypes({});
        panel->setCanSelectHiddenExtension(false);
        proposal = QFileInfo(uniqueFilePathForName(currentThreadFileManager(), libraryName, directory)).fileName();
    }
    m_newCompletionHandler = std::move(completionHandler);
    m_newCancellationHandler = std::move(cancellationHandler);
    m_parentWindow = window;
    panel->setNameFieldStringValue(proposal);
    panel->setDirectory(directory);
    panel->setAccessoryView(accessoryView);
    m_sheetOpen = true;
    auto self = std::static_pointer_cast<VLAddLibraryHelper>(shared_from_this());
    panel->beginSheetModalForWindow(window, [self](int response) { self->newSheetDidEnd(response); });
}

void VLAddLibraryHelper::newSheetDidEnd(int response)
{
    platform::FilePanel* panel = m_createLibraryPanel;
    const QUrl chosen = panel ? panel->URL() : QUrl();
    const bool extensionHidden = panel && panel->isExtensionHidden();
    if (panel)
        panel->hide();
    const NewCompletionHandler handler = std::move(m_newCompletionHandler);
    const CancellationHandler cancelled = std::move(m_newCancellationHandler);
    m_newCompletionHandler = nullptr;
    m_newCancellationHandler = nullptr;
    m_parentWindow = nullptr;
    m_sheetOpen = false;
    if (response != platform::ModalResponseOK || chosen.isEmpty()) {
        if (cancelled)
            cancelled();
        return;
    }
    vladdlibraryhelper::storeFolderOfPath(chosen.toLocalFile(), NewLibraryDefaultDirectoryKey);
    if (handler)
        handler(chosen, extensionHidden);
}

bool VLAddLibraryHelper::panelValidateURL(platform::FilePanel& panel, const QUrl& url, platform::ErrorPtr* error)
{
    if (&panel != m_createLibraryPanel.data())
        return true;
    const QString path = url.toLocalFile();
    if (!vladdlibraryhelper::somethingExistsAtPath(path))
        return true;
    const QFileInfo item(path);
    const QString description = ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLAddLibraryHelper.createLibraryExists.description"), QStringLiteral("Item already exists"));
    const QString suggestion = ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLAddLibraryHelper.createLibraryExists.recoverySuggestion"),
        QStringLiteral("An item with the name “%@” already exists in the folder “%@”. Please choose a different name."),
        item.fileName(), QFileInfo(item.absolutePath()).fileName());
    platform::setError(error, ZRError::errorWithDomain(VLErrorDomain, vladdlibraryhelper::ItemExistsError, description,
                                                       suggestion, std::nullopt, nullptr, nullptr, false));
    return false;
}
