// The application menu's help side: the about panel, the preferences window,
// quitting, the log and crash-report folders, the support window and the
// printable help (see the class comment in VLAppController.h).

#include "Varnel/Source/Application/VLAppController.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Support/VLSupportRequest.h"

#include "SharedParts/SupportRequestPanes/ZRSupportRequestController.h"
#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"
#include "ZRFoundation/ZRBundleAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UserDefaults.h"

#include "ui_Preferences.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtGui/QDesktopServices>
#include <QtGui/QIcon>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

ZR_REGISTER_FORM("Preferences", Ui::Preferences);

Q_LOGGING_CATEGORY(lcAppControllerMenu, "varnel.application.menu")

namespace vlappcontroller_menu {

using platform::Value;

// Side of the about panel's icon (the program's icon is drawn at 16 points).
constexpr int AboutIconSize = 32;
// Width of the credits; their height follows the text.
constexpr int CreditsWidth = 420;
constexpr int CreditsMaximumHeight = 520;
constexpr qreal CreditsPointSize = 11.0;

template <class... Arguments>
QString menuText(const QString& key, const QString& english, Arguments&&... arguments)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLAppController.") + key, english,
                                             std::forward<Arguments>(arguments)...);
}

// Widgets the controller keeps: deleted with the last owner, never by Qt.
std::shared_ptr<QWidget> keptWidget(QWidget* widget)
{
    return std::shared_ptr<QWidget>(widget, [](QWidget* kept) { delete kept; });
}

void bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

// The bundle's "Credits" resource; empty when it is missing.
QString creditsHTML()
{
    const auto bundle = platform::Bundle::main();
    const QString path = bundle ? bundle->pathForResource(QStringLiteral("Credits"), QStringLiteral("html")) : QString();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAppControllerMenu) << "The credits resource is missing";
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// The credits, then the installed iPhoto's version and bundle path, every
// paragraph centred.
void fillCredits(QTextDocument& document)
{
    document.setHtml(creditsHTML());
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    if (const auto iPhoto = VLIPhotoVersion()) {
        QFont font = QApplication::font();
        font.setPointSizeF(CreditsPointSize);
        QTextCharFormat characters;
        characters.setFont(font);
        cursor.insertText(platform::format(QStringLiteral("\n\niPhoto version %@\n%@"), iPhoto->versionString(),
                                           VLIPhotoAppURL().toLocalFile()),
                          characters);
    }
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(centred);
}

// Tall enough for the whole text where it fits on screen, shown from its top.
void fitCredits(QTextBrowser& credits)
{
    QTextDocument* document = credits.document();
    document->setTextWidth(credits.viewport()->width() > 0 && credits.viewport()->width() <= CreditsWidth
                               ? credits.viewport()->width()
                               : CreditsWidth - 2 * credits.frameWidth());
    const int height = int(std::ceil(document->size().height())) + 2 * credits.frameWidth();
    credits.setFixedHeight(std::min(height, CreditsMaximumHeight));
    credits.verticalScrollBar()->setValue(0);
}

QIcon applicationIcon()
{
    if (!QApplication::windowIcon().isNull())
        return QApplication::windowIcon();
    const auto bundle = platform::Bundle::main();
    const QString path = bundle ? bundle->pathForResource(QStringLiteral("library"), QStringLiteral("png")) : QString();
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QWidget* makeAboutPanel()
{
    const auto bundle = platform::Bundle::main();
    QString name = bundle ? bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString() : QString();
    if (name.isEmpty())
        name = QStringLiteral("Varnel");

    auto* panel = new QDialog(nullptr);
    panel->setObjectName(QStringLiteral("aboutPanel"));
    panel->setModal(false);
    panel->setWindowTitle(menuText(QStringLiteral("aboutPanel.title"), QStringLiteral("About %@"), name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(6);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("iconView"));
    const QPixmap pixmap = applicationIcon().pixmap(AboutIconSize, AboutIconSize);
    icon->setPixmap(pixmap.isNull() ? pixmap
                                    : pixmap.scaled(AboutIconSize, AboutIconSize, Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);

    auto* title = new QLabel(name, panel);
    title->setObjectName(QStringLiteral("nameField"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    QString version;
    if (bundle) {
        const auto display = zr_displayVersionNumber(*bundle);
        const auto build = versionNumber(*bundle);
        if (display) {
            version = menuText(QStringLiteral("aboutPanel.version"), QStringLiteral("Version %@"),
                               display->versionString());
            if (build && build->versionString() != display->versionString())
                version += QStringLiteral(" (%1)").arg(build->versionString());
        }
    }
    auto* versionField = new QLabel(version, panel);
    versionField->setObjectName(QStringLiteral("versionField"));
    versionField->setAlignment(Qt::AlignHCenter);
    versionField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(versionField);
    layout->addSpacing(8);

    auto* credits = new QTextBrowser(panel);
    credits->setObjectName(QStringLiteral("creditsView"));
    credits->setOpenExternalLinks(true);
    credits->setFixedWidth(CreditsWidth);
    credits->setFrameShape(QFrame::NoFrame);
    layout->addWidget(credits, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, panel);
    QObject::connect(buttons, &QDialogButtonBox::rejected, panel, &QDialog::hide);
    layout->addWidget(buttons);
    return panel;
}

} // namespace vlappcontroller_menu

platform::ClassBuilder<VLAppController>& addMenuActionMethods(platform::ClassBuilder<VLAppController>& builder)
{
    using C = VLAppController;
    return builder.method<&C::showAboutPanel>(QStringLiteral("showAboutPanel:"))
        .method<&C::showPreferences>(QStringLiteral("showPreferences:"))
        .method<&C::terminate>(QStringLiteral("terminate:"))
        .method<&C::showLogs>(QStringLiteral("showLogs:"))
        .method<&C::showCrashLogs>(QStringLiteral("showCrashLogs:"))
        .method<&C::contactSupport>(QStringLiteral("contactSupport:"))
        .method<&C::openPrintableHelp>(QStringLiteral("openPrintableHelp:"));
}

QStringList VLAppController::preferencesKeys()
{
    return {QStringLiteral("useSmallIcons"),
            QStringLiteral("removeLibraryWarning"),
            QStringLiteral("quitOnMainWindowClose"),
            QStringLiteral("showMissingPhotoBadges"),
            QStringLiteral("photoTransferEliminateDuplicates"),
            QStringLiteral("copyHiddenPhotos"),
            QStringLiteral("preservePhotoName"),
            QStringLiteral("preservePhotoComment"),
            QStringLiteral("preservePhotoRating"),
            QStringLiteral("preservePhotoDate"),
            QStringLiteral("preservePhotoKeywords"),
            QStringLiteral("preservePhotoFaces"),
            QStringLiteral("preservePhotoPlaces"),
            debugLoggingEnabledKey()};
}

void VLAppController::showAboutPanel(const platform::Value&)
{
    using namespace vlappcontroller_menu;
    if (!m_aboutPanel)
        m_aboutPanel = keptWidget(makeAboutPanel());
    // iPhoto may have been updated since the panel was last shown.
    if (auto* credits = m_aboutPanel->findChild<QTextBrowser*>(QStringLiteral("creditsView"))) {
        fillCredits(*credits->document());
        fitCredits(*credits);
    }
    bringToFront(m_aboutPanel.get());
}

void VLAppController::showPreferences(const platform::Value&)
{
    using namespace vlappcontroller_menu;
    if (!m_preferencesWindow) {
        std::shared_ptr<QWidget> window = keptWidget(new QWidget(nullptr, Qt::Window));
        if (!ZRFormRegistry::setupForm(QStringLiteral("Preferences"), window.get())) {
            qCWarning(lcAppControllerMenu) << "The form \"Preferences\" is not registered";
            return;
        }
        window->setWindowTitle(menuText(QStringLiteral("preferencesWindow.title"), QStringLiteral("Preferences")));
        platform::UserDefaults& defaults = *platform::UserDefaults::standardUserDefaults();
        for (const QString& key : preferencesKeys()) {
            auto* box = window->findChild<QCheckBox*>(key);
            if (!box) {
                qCWarning(lcAppControllerMenu) << "The preferences window has no check box for" << key;
                continue;
            }
            m_preferencesBindings.push_back(platform::Binding::bind(box, QStringLiteral("value"), defaults, key));
        }
        m_preferencesWindow = std::move(window);
    }
    bringToFront(m_preferencesWindow.get());
}

void VLAppController::terminate(const platform::Value&)
{
    platform::Application::shared().terminate();
}

void VLAppController::showLogs(const platform::Value&)
{
    const QString folder = ZRLogManager::defaultManager()->logFolderPath();
    // When it cannot be made the file manager has nothing to show; nothing more is said.
    platform::ErrorPtr error;
    if (!platform::StandardPaths::ensureFolder(folder, &error) && error)
        qCInfo(lcAppControllerMenu) << "The log folder could not be made:" << error->localizedDescription();
    (void)openOnDesktop(QUrl::fromLocalFile(folder));
}

void VLAppController::showCrashLogs(const platform::Value&)
{
    // Made as the log folder is: a file manager asked for a missing folder complains.
    const QString folder = platform::StandardPaths::crashReportsFolder();
    platform::ErrorPtr error;
    if (!platform::StandardPaths::ensureFolder(folder, &error) && error)
        qCInfo(lcAppControllerMenu) << "The crash report folder could not be made:" << error->localizedDescription();
    (void)openOnDesktop(QUrl::fromLocalFile(folder));
}

void VLAppController::contactSupport(const platform::Value&)
{
    prepareSupportRequestController();
    if (m_supportRequestController)
        m_supportRequestController->showWindow();
}

void VLAppController::prepareSupportRequestController()
{
    if (!m_supportRequestController) {
        const auto controller = ZRSupportRequestController::create();
        controller->setRequest(VLSupportRequest::create());
        setSupportRequestController(controller);
    }
    if (const auto request = m_supportRequestController->request())
        request->setLibraries(supportLibraries());
}

std::vector<std::shared_ptr<ZRSupportLibraryObject>> VLAppController::supportLibraries() const
{
    std::vector<std::shared_ptr<ZRSupportLibraryObject>> libraries;
    if (m_libraryManager) {
        for (const auto& library : m_libraryManager->libraries())
            libraries.push_back(library);
    }
    return libraries;
}

void VLAppController::openPrintableHelp(const platform::Value&)
{
    const auto bundle = platform::Bundle::main();
    const QString text = bundle ? bundle->objectForInfoDictionaryKey(printableHelpURLKey()).toString() : QString();
    const QUrl page(text, QUrl::StrictMode);
    // Only the maker's page over https: a setting changed to another scheme
    // ("file", "javascript", a program's) opens nothing.
    if (!page.isValid() || page.scheme() != u"https" || page.host().isEmpty()) {
        qCWarning(lcAppControllerMenu) << "The printable help's address is not an https address:" << text.left(200);
        return;
    }
    (void)openOnDesktop(page);
}

bool VLAppController::openOnDesktop(const QUrl& url) const
{
    if (m_desktopOpener)
        return m_desktopOpener(url);
    return QDesktopServices::openUrl(url);
}
