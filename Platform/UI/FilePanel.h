#pragma once

// Open and save panels of our own over QFileSystemModel: the desktop's native
// dialog is never used, so the panels behave the same on every desktop and
// offscreen.
//
// An open panel chooses existing items: files, folders or both, one or
// several. A save panel chooses a new path: a folder and a name typed in its
// name field (which may start with a proposed name). Packages (folders whose
// extension is "photolibrary", "aplibrary" or "varndb") are single items:
// chosen whole, never entered. Allowed types apply to files and packages;
// each is a file-name extension ("jpg"), a type identifier ("public.image",
// matched through conformance) or a four-character file type ("'iPlb'").
// Plain folders are always entered; they are chosen only when the panel
// chooses directories.
//
// Confirming checks the choice before the panel ends: the items must still
// exist (open panel), the name must be a usable file name, at most 255 bytes
// in UTF-8 ("/" in a name becomes ":", so the path stays in the folder; a
// save panel that allows types adds the first type's extension when the name
// has none of them), and the validation delegate, when set, must accept every
// chosen path. A refusal is shown in the panel, which stays open.
//
// The panel runs application-modally (runModal()) or as a sheet on a window
// (beginSheetModalForWindow()), through platform::Application, and ends with
// ModalResponseOK or ModalResponseCancel. The test hook records it as a sheet
// and answers it with paths (ModalAnswer::choosePaths()), which go through
// the same checks, or with its buttons. "Hide extension" has no meaning
// here: isExtensionHidden() is always false. Main thread.

#include "Platform/Foundation/Error.h"
#include "Platform/UI/ModalTestHook.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

#include <functional>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QSortFilterProxyModel;
class QToolButton;
class QVBoxLayout;

namespace platform {

class FilePanel : public QDialog, public ModalPathAnswering
{
public:
    enum class Kind { Open, Save };
    // Answers whether `path` may be chosen; a refusal may give the error shown.
    using ValidationDelegate = std::function<bool(FilePanel& panel, const QString& path, ErrorPtr* error)>;
    using CompletionHandler = std::function<void(int response)>;

    explicit FilePanel(Kind kind, QWidget* parent = nullptr);
    ~FilePanel() override;

    Kind kind() const { return m_kind; }

    // The extensions of the folders shown and chosen as single items.
    static QStringList packageExtensions();
    static bool isPackageAtPath(const QString& path);

    bool canChooseFiles() const { return m_canChooseFiles; }
    void setCanChooseFiles(bool can);
    bool canChooseDirectories() const { return m_canChooseDirectories; }
    void setCanChooseDirectories(bool can);
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows);
    // Empty: every type.
    QStringList allowedFileTypes() const { return m_allowedFileTypes; }
    void setAllowedFileTypes(const QStringList& types);
    // Whether the item at `path` could be chosen as it is (its kind and type).
    bool canChoosePath(const QString& path) const;

    QString directory() const { return m_directory; }
    void setDirectory(const QString& directory);
    QString prompt() const;
    void setPrompt(const QString& prompt);
    QString message() const;
    void setMessage(const QString& message);
    // Shown below the list; the panel takes it (null removes the current one).
    QWidget* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget* view);

    // Save panel: the name field.
    QString nameFieldStringValue() const;
    void setNameFieldStringValue(const QString& name);
    bool canSelectHiddenExtension() const { return m_canSelectHiddenExtension; }
    void setCanSelectHiddenExtension(bool can) { m_canSelectHiddenExtension = can; }
    bool isExtensionHidden() const { return false; }

    void setValidationDelegate(ValidationDelegate delegate) { m_validationDelegate = std::move(delegate); }

    // The confirmed choice; empty until the panel has been confirmed.
    QStringList paths() const { return m_paths; }
    QString path() const { return m_paths.isEmpty() ? QString() : m_paths.first(); }
    QList<QUrl> URLs() const;
    QUrl URL() const { return m_paths.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_paths.first()); }

    // The refusal shown in the panel; null when none.
    QString errorText() const { return m_errorText; }

    int runModal();
    void beginSheetModalForWindow(QWidget* window, CompletionHandler handler);

    // ---- actions

    // Checks the choice of the moment and ends with ModalResponseOK, or shows why not.
    void ok();
    void cancel();

    // ---- parts, for tests and screenshots
    QListView* listView() const { return m_listView; }
    QLineEdit* nameField() const { return m_nameField; }
    QPushButton* okButton() const { return m_okButton; }
    QFileSystemModel* fileSystemModel() const { return m_model; }
    // The source index of a row of the list.
    QString pathOfIndex(const QModelIndex& index) const;

    void answerWithPaths(const QStringList& paths) override;

private:
    void activated(const QModelIndex& index);
    void goUp();
    void showError(const QString& text);
    void clearError();
    void confirm(QStringList candidates);
    QStringList selectedPaths() const;
    void selectionChanged();
    QString savePathForName(const QString& directory, QString name, QString* refusal) const;
    bool matchesAllowedTypes(const QString& path) const;
    void updateFilter();

    Kind m_kind;
    bool m_canChooseFiles = true;
    bool m_canChooseDirectories = false;
    bool m_allowsMultipleSelection = false;
    bool m_canSelectHiddenExtension = false;
    QStringList m_allowedFileTypes;
    QString m_directory;
    QStringList m_paths;
    QStringList m_selectedPaths;
    QString m_errorText;
    ValidationDelegate m_validationDelegate;

    QFileSystemModel* m_model = nullptr;
    QSortFilterProxyModel* m_filter = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_messageLabel = nullptr;
    QLineEdit* m_folderField = nullptr;
    QToolButton* m_upButton = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_nameField = nullptr;
    QListView* m_listView = nullptr;
    QWidget* m_accessoryView = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace platform
