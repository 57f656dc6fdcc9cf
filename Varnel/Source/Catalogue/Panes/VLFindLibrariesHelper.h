#pragma once

// The find-libraries sheet: a window-modal dialog (form "FindLibraries")
// listing the libraries a VLLibraryFinder turns up while it searches, newest
// first, from which the user picks some, or adds one by hand.
//
// Order of calls (main thread): make it (findLibrariesHelper()), set the
// prompt and message if wanted, then beginFindLibrariesSheetModalForWindow();
// the finder lives and searches while the sheet is up. The sheet is one of the
// application's sheets (platform::Application): it waits for a sheet already
// on the window, ends when the window closes, and the test hook records and
// answers it like any other. The completion handler
// runs on the main queue once the sheet has ended: with the paths of the
// selected records when the prompt button (or a double click) ended it, with
// none when Cancel did. Cancel stops the search first, so its finds are cached
// for the next search; adding is not cached. The helper keeps itself alive
// while its sheet is up.
//
// Observable keys: "prompt", "message", "libraryFinder", "statusMessage".

#include "Platform/Foundation/Object.h"

#include <QtWidgets/QDialog>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTableView;
class QWidget;
class VLFoundLibrariesModel;
class VLLibraryFinder;
class VLLibraryManager;

namespace Ui {
class FindLibraries;
}

class VLFindLibrariesHelper : public platform::Object
{
    PLATFORM_OBJECT(VLFindLibrariesHelper, platform::Object)

public:
    // The paths chosen, or none when the sheet was cancelled.
    using CompletionHandler = std::function<void(const std::optional<QStringList>& paths)>;
    // Runs the choose-library panel; the chosen folder, or a null string.
    using ChooseLibraryPanel = std::function<QString(QWidget* parent)>;
    // Shows an item in the user's file manager.
    using RevealFunction = std::function<void(const QString& path)>;

    VLFindLibrariesHelper();
    ~VLFindLibrariesHelper() override;

    static std::shared_ptr<VLFindLibrariesHelper> findLibrariesHelper();

    QString prompt() const { return m_prompt; }
    void setPrompt(const QString& prompt);
    QString message() const { return m_message; }
    void setMessage(const QString& message);
    std::shared_ptr<VLLibraryFinder> libraryFinder() const { return m_libraryFinder; }
    void setLibraryFinder(const std::shared_ptr<VLLibraryFinder>& finder);

    // What the sheet says above the list: how to choose once there are finds,
    // else that the search goes on, else that it found nothing.
    QString statusMessage() const;

    void beginFindLibrariesSheetModalForWindow(QWidget* window, const std::shared_ptr<VLLibraryManager>& libraryManager,
                                               CompletionHandler completionHandler);

    // ---- actions

    // Ends the sheet with return code 1.
    void addLibraries();
    // Stops the search, then ends the sheet with return code 0.
    void cancel();
    // Lets the user pick a library folder; lists it (no checks) and selects it.
    void chooseLibrary();
    // Shows the folder in the file manager.
    void revealPath(const QString& path);

    // ---- the sheet (null until it has been shown)

    QDialog* window() const { return m_window; }
    QTableView* foundLibrariesTableView() const;
    // The records in the table's order, and the selected ones' paths.
    QStringList arrangedPaths() const;
    QStringList selectedPaths() const;
    // Selects the rows of these paths only.
    void selectPaths(const QStringList& paths);
    bool isLibraryTypeColumnHidden() const;

    // Replace the choose-library panel and the file-manager call; for tests.
    void setChooseLibraryPanel(ChooseLibraryPanel panel) { m_chooseLibraryPanel = std::move(panel); }
    void setRevealFunction(RevealFunction reveal) { m_revealFunction = std::move(reveal); }

private:
    void windowDidLoad();
    void loadWindow();
    void sheetDidEnd(int returnCode);
    void updateStatus();
    void updatePathControl();

    QString m_prompt;
    QString m_message;
    std::shared_ptr<VLLibraryFinder> m_libraryFinder;
    QPointer<QDialog> m_window;
    std::unique_ptr<Ui::FindLibraries> m_ui;
    // Owned by the sheet, and gone with it.
    QPointer<VLFoundLibrariesModel> m_model;
    CompletionHandler m_completionHandler;
    std::shared_ptr<VLFindLibrariesHelper> m_keepAliveWhileShown;
    struct Observations;
    std::unique_ptr<Observations> m_observations;
    ChooseLibraryPanel m_chooseLibraryPanel;
    RevealFunction m_revealFunction;
};
