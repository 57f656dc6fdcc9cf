#pragma once

// Runs the panels that point at a library on disk or name a new one: the
// open panel that takes library packages and plain library folders, and the
// save panel that proposes a free name for a new library and refuses names
// already taken (1104 "Item already exists", shown in the panel, which stays
// open). Each panel starts in the folder last used for its kind, kept in the
// user defaults ("~" allowed) and updated only when the user confirms. It
// only answers the chosen location: adding, creating or copying the library
// is the caller's business.
//
// Callers make one helper per command (addLibraryHelper()); while a sheet is
// up the sheet keeps the helper alive. One sheet at a time: beginning a
// second while one is up is a programming error (an internal-inconsistency
// exception). Cancelling changes no default and calls only the new-library
// sheet's cancellation handler, when one was given. Main thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace platform {
class FilePanel;
}

class VLAddLibraryHelper : public platform::Object
{
    PLATFORM_OBJECT(VLAddLibraryHelper, platform::Object)

public:
    // The chosen location, and whether the user hid its extension (never here).
    using NewCompletionHandler = std::function<void(const QUrl& url, bool extensionHidden)>;
    using AddCompletionHandler = std::function<void(const QUrl& url)>;
    // The new-library sheet ended without a location.
    using CancellationHandler = std::function<void()>;

    static const QString ChooseLibraryDefaultDirectoryKey;  // "chooseLibraryDefaultDirectory"
    static const QString NewLibraryDefaultDirectoryKey;     // "newLibraryDefaultDirectory"

    VLAddLibraryHelper();
    ~VLAddLibraryHelper() override;

    static std::shared_ptr<VLAddLibraryHelper> addLibraryHelper();

    // The open panel, made on first use, set up for libraries every time.
    platform::FilePanel* prepareChooseLibraryPanel();
    // Runs it application-modally; the chosen library, or an empty URL.
    QUrl runChooseLibraryPanel();
    // A null prompt is "Add".
    void beginChooseLibrarySheetModalForWindow(QWidget* window, const QString& prompt,
                                               AddCompletionHandler completionHandler);

    // The save panel, made on first use; prompt "Create" every time.
    platform::FilePanel* prepareCreateLibraryPanel();
    // A null name is "New Library", a null prompt "Create"; the accessory view
    // (may be null) goes to the panel. `cancellationHandler`, when given, hears
    // a sheet that ends without a location.
    void beginNewLibrarySheetWithName(const QString& name, const QString& prompt, QWidget* window,
                                      QWidget* accessoryView, NewCompletionHandler completionHandler,
                                      CancellationHandler cancellationHandler = nullptr);

    // The panels' validation: the save panel refuses a path where anything exists.
    bool panelValidateURL(platform::FilePanel& panel, const QUrl& url, platform::ErrorPtr* error);

    platform::FilePanel* createLibraryPanel() const { return m_createLibraryPanel; }
    platform::FilePanel* chooseLibraryPanel() const { return m_chooseLibraryPanel; }
    NewCompletionHandler newCompletionHandler() const { return m_newCompletionHandler; }
    void setNewCompletionHandler(NewCompletionHandler handler) { m_newCompletionHandler = std::move(handler); }
    AddCompletionHandler addCompletionHandler() const { return m_addCompletionHandler; }
    void setAddCompletionHandler(AddCompletionHandler handler) { m_addCompletionHandler = std::move(handler); }
    QWidget* parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWidget* window) { m_parentWindow = window; }
    bool hasSheetOpen() const { return m_sheetOpen; }

private:
    void assertNoSheetOpen() const;
    void chooseSheetDidEnd(int response);
    void newSheetDidEnd(int response);

    QPointer<platform::FilePanel> m_createLibraryPanel;
    QPointer<platform::FilePanel> m_chooseLibraryPanel;
    NewCompletionHandler m_newCompletionHandler;
    CancellationHandler m_newCancellationHandler;
    AddCompletionHandler m_addCompletionHandler;
    QPointer<QWidget> m_parentWindow;
    bool m_sheetOpen = false;
};
