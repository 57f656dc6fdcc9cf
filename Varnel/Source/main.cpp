// Varnel's entry point: the application object, every area's registrations,
// the one running copy, then the application delegate, which starts the
// catalogue and opens the main window.
//
//   Varnel [--screenshot PATH] [-key value...] [FILE | URL...]
//
// Words that name existing files are files to open; other words with a
// scheme ("varn4://help") are URLs. When Varnel runs already, this start
// hands both over to it (VLSingleInstance) and exits with 0, or with 1 when
// the running copy could not be reached within ten seconds. Otherwise the
// start handles them itself once launching has finished.
//
// --screenshot writes the main window to PATH (PNG) once its active library
// has loaded (or failed to), then quits as a quit request would.

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Browser/VLBrowserClasses.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Commit/VLCommitChangesOperation.h"
#include "Varnel/Source/Commit/VLFaceDatabaseClasses.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/ShellServices/VLScriptingServer.h"
#include "Varnel/Source/Transfer/VLPhotoTransferItemFactory.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <memory>

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

const QString VarnelBundleIdentifier = QStringLiteral("com.quillfen.Varnel");

void registerAreas()
{
    registerReaderClasses();
    registerDuplicateClasses();
    registerDuplicateCriterionClasses();
    registerCommitChangesClasses();
    registerFaceDatabaseClasses();
    VLPhotoTransferStartUp();
    VLRegisterBrowserClasses();
    // The shell's (ZRAppKitStartUp among them) and every pane library's.
    VLApplicationStartUp();
}

// Whether a launch argument reads as a URL: a scheme (a letter, then letters,
// digits, "+", "-" or "."), then ":".
bool hasURLScheme(const QString& argument)
{
    const qsizetype colon = argument.indexOf(QLatin1Char(':'));
    if (colon < 1 || !isAsciiLetter(argument.at(0)))
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = argument.at(i);
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

// Whether the main window shows what it will show: the active library's
// snapshot loaded or failed, or no library at all.
bool mainWindowSettled(const VLAppController& controller)
{
    const auto window = controller.mainWindowController();
    if (!window || !window->window() || !window->window()->isVisible())
        return false;
    const auto manager = controller.libraryManager();
    const auto active = manager ? manager->activeLibrary() : nullptr;
    if (!active)
        return true;
    const auto archive = active->displayArchive();
    return archive && !archive->isLoading();
}

// Waits for the window to settle (at most a minute), writes it, then quits.
void writeScreenshotThenQuit(const std::shared_ptr<VLAppController>& controller, const QString& path)
{
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const std::weak_ptr<VLAppController> weak = controller;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, weak, path] {
        const auto self = weak.lock();
        if (!self) {
            timer->deleteLater();
            return;
        }
        if (!mainWindowSettled(*self) && clock->elapsed() < 60000)
            return;
        timer->stop();
        timer->deleteLater();
        // Let the panes that were just told of the load paint.
        QCoreApplication::processEvents();
        QWidget* window = self->mainWindowController() ? self->mainWindowController()->window() : nullptr;
        if (window) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (!window->grab().save(path, "PNG"))
                std::fprintf(stderr, "Varnel: could not write the screenshot %s\n", qPrintable(path));
        }
        platform::Application::shared().terminate();
    });
    timer->start(50);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setOrganizationDomain(QStringLiteral("quillfen.com"));
    // Closing the main window quits only when "quitOnMainWindowClose" says so
    // (the main window's controller decides).
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Varnel: a library manager for iPhoto and Aperture"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Writes the main window to <path> once loaded, then quits."),
                                        QStringLiteral("path"));
    parser.addOption(screenshot);
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Libraries or files to open."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);

    platform::Application& app = platform::Application::shared();
    platform::ModalTestHook::installFromEnvironment();
    registerAreas();

    // "-key value" launch arguments are settings for this run; the other
    // words name files to open.
    const QStringList arguments = QCoreApplication::arguments();
    platform::UserDefaults::standardUserDefaults()->setArgumentDomain(
        platform::UserDefaults::argumentDomainFromLaunchArguments(arguments));
    QList<QUrl> files;
    QStringList paths;
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith(QLatin1Char('-'))) {
            if (argument == u"--screenshot" || !argument.startsWith(QStringLiteral("--")))
                ++i;  // its value
            continue;
        }
        // A file manager opening a shortcut through the desktop entry passes
        // it as a file URL.
        const QUrl fileURL(argument, QUrl::StrictMode);
        const QString path = fileURL.isLocalFile() ? fileURL.toLocalFile() : argument;
        if (QFileInfo::exists(path)) {
            paths.append(QFileInfo(path).absoluteFilePath());
            files.append(QUrl::fromLocalFile(paths.last()));
        } else if (hasURLScheme(argument)) {
            urls.append(argument);
        } else {
            std::fprintf(stderr, "Varnel: ignoring \"%s\": no such file\n", qPrintable(argument.left(200)));
        }
    }
    platform::ErrorPtr error;
    if (!VLScriptingServer::start(urls, files, VarnelBundleIdentifier, &error)) {
        if (!error)
            return 0;
        std::fprintf(stderr, "Varnel: another copy runs and could not be reached: %s\n",
                     qPrintable(error->localizedDescription()));
        return 1;
    }

    const std::shared_ptr<VLAppController> controller = VLAppController::create();
    if (!controller) {
        // Without iPhoto the alert has been answered and a quit requested.
        return 0;
    }
    app.setDelegate(controller);
    QTimer::singleShot(0, &application, [controller, &parser, &screenshot, urls, paths] {
        controller->applicationDidFinishLaunching();
        controller->handleLaunchRequest(urls, paths);
        if (parser.isSet(screenshot))
            writeScreenshotThenQuit(controller, parser.value(screenshot));
    });
    return application.exec();
}
