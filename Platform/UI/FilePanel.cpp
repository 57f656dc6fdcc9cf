#include "Platform/UI/FilePanel.h"

#include "Platform/Files/TypeIdentifier.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalResponse.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace platform {

namespace filepanel {

constexpr int MaximumNameBytes = 255;

QString plainFolderPath(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

// Greys out what cannot be chosen; plain folders stay enabled to be entered.
class ChoosableItemsFilter : public QSortFilterProxyModel
{
public:
    ChoosableItemsFilter(FilePanel& panel, QFileSystemModel& model)
        : m_panel(panel)
        , m_model(model)
    {
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
        if (!index.isValid())
            return flags;
        const QString path = m_model.filePath(mapToSource(index));
        const bool enterable = m_model.isDir(mapToSource(index)) && !FilePanel::isPackageAtPath(path);
        // A save panel's items are there to take a name from.
        if (m_panel.kind() == FilePanel::Kind::Save)
            return flags;
        if (!m_panel.canChoosePath(path)) {
            flags &= ~Qt::ItemIsSelectable;
            if (!enterable)
                flags &= ~Qt::ItemIsEnabled;
        }
        return flags;
    }

    void refresh() { invalidate(); }

private:
    FilePanel& m_panel;
    QFileSystemModel& m_model;
};

} // namespace filepanel

FilePanel::FilePanel(Kind kind, QWidget* parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_canChooseFiles(true)
    , m_canChooseDirectories(false)
{
    setWindowTitle(kind == Kind::Open ? QStringLiteral("Open") : QStringLiteral("Save"));
    setSizeGripEnabled(true);
    resize(560, 400);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    m_model->setReadOnly(true);
    m_filter = new filepanel::ChoosableItemsFilter(*this, *m_model);
    m_filter->setSourceModel(m_model);

    m_layout = new QVBoxLayout(this);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setVisible(false);
    m_layout->addWidget(m_messageLabel);

    if (kind == Kind::Save) {
        auto* nameRow = new QHBoxLayout;
        m_nameLabel = new QLabel(QStringLiteral("Save As:"), this);
        m_nameField = new QLineEdit(this);
        m_nameField->setObjectName(QStringLiteral("nameField"));
        m_nameLabel->setBuddy(m_nameField);
        nameRow->addWidget(m_nameLabel);
        nameRow->addWidget(m_nameField, 1);
        m_layout->addLayout(nameRow);
    }

    auto* folderRow = new QHBoxLayout;
    m_upButton = new QToolButton(this);
    m_upButton->setText(QStringLiteral("\u2191"));
    m_upButton->setToolTip(QStringLiteral("Enclosing Folder"));
    m_folderField = new QLineEdit(this);
    m_folderField->setReadOnly(true);
    folderRow->addWidget(m_upButton);
    folderRow->addWidget(m_folderField, 1);
    m_layout->addLayout(folderRow);

    m_listView = new QListView(this);
    m_listView->setModel(m_filter);
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_layout->addWidget(m_listView, 1);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_errorLabel->setVisible(false);
    m_layout->addWidget(m_errorLabel);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_okButton = new QPushButton(kind == Kind::Open ? QStringLiteral("Open") : QStringLiteral("Save"), this);
    m_okButton->setDefault(true);
    m_okButton->setAutoDefault(true);
    m_cancelButton->setAutoDefault(false);
    buttonRow->addWidget(m_cancelButton);
    buttonRow->addWidget(m_okButton);
    m_layout->addLayout(buttonRow);

    connect(m_okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_upButton, &QToolButton::clicked, this, [this] { goUp(); });
    connect(m_listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection&, const QItemSelection&) { selectionChanged(); });
    connect(m_listView, &QListView::activated, this, [this](const QModelIndex& index) { activated(index); });
    if (m_nameField)
        connect(m_nameField, &QLineEdit::textEdited, this, [this] { clearError(); });

    setDirectory(QDir::homePath());
}

FilePanel::~FilePanel() = default;

QStringList FilePanel::packageExtensions()
{
    return {QStringLiteral("photolibrary"), QStringLiteral("aplibrary"), QStringLiteral("varndb")};
}

bool FilePanel::isPackageAtPath(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && packageExtensions().contains(info.suffix(), Qt::CaseInsensitive);
}

void FilePanel::setCanChooseFiles(bool can)
{
    m_canChooseFiles = can;
    updateFilter();
}

void FilePanel::setCanChooseDirectories(bool can)
{
    m_canChooseDirectories = can;
    updateFilter();
}

void FilePanel::setAllowsMultipleSelection(bool allows)
{
    m_allowsMultipleSelection = allows;
    m_listView->setSelectionMode(allows ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void FilePanel::setAllowedFileTypes(const QStringList& types)
{
    m_allowedFileTypes = types;
    updateFilter();
}

void FilePanel::updateFilter()
{
    static_cast<filepanel::ChoosableItemsFilter*>(m_filter)->refresh();
}

bool FilePanel::matchesAllowedTypes(const QString& path) const
{
    if (m_allowedFileTypes.isEmpty())
        return true;
    const QFileInfo info(path);
    const QString extension = info.suffix();
    const QString identifier = TypeIdentifier::typeOfFile(path);
    for (const QString& allowed : m_allowedFileTypes) {
        if (allowed.size() == 6 && allowed.startsWith(u'\'') && allowed.endsWith(u'\'')) {
            // A four-character file type: files here carry none, but a type
            // that claims one may also claim the item's extension.
            const QString typeForCode =
                TypeIdentifier::preferredIdentifierForTag(TypeTagClass::OSType, allowed.mid(1, 4));
            if (!identifier.isEmpty() && !TypeIdentifier::isDynamic(typeForCode)
                && TypeIdentifier::conformsTo(identifier, typeForCode))
                return true;
            continue;
        }
        if (!extension.isEmpty() && allowed.compare(extension, Qt::CaseInsensitive) == 0)
            return true;
        if (allowed.contains(u'.') && !identifier.isEmpty() && TypeIdentifier::conformsTo(identifier, allowed))
            return true;
    }
    return false;
}

bool FilePanel::canChoosePath(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (info.isDir() && !isPackageAtPath(path))
        return m_kind == Kind::Open && m_canChooseDirectories;
    if (m_kind == Kind::Save)
        return false;
    // Packages count as files, and as folders when folders may be chosen.
    if (info.isDir() && m_canChooseDirectories && m_allowedFileTypes.isEmpty())
        return true;
    return (m_canChooseFiles || (info.isDir() && m_canChooseDirectories)) && matchesAllowedTypes(path);
}

void FilePanel::setDirectory(const QString& directory)
{
    const QString folder = filepanel::plainFolderPath(directory.isEmpty() ? QDir::homePath() : directory);
    m_directory = folder;
    m_folderField->setText(folder);
    const QModelIndex sourceRoot = m_model->setRootPath(folder);
    m_listView->setRootIndex(m_filter->mapFromSource(sourceRoot));
    m_listView->clearSelection();
    m_selectedPaths.clear();
    m_upButton->setEnabled(folder != QStringLiteral("/"));
}

QString FilePanel::prompt() const
{
    return m_okButton->text();
}

void FilePanel::setPrompt(const QString& prompt)
{
    m_okButton->setText(prompt.isEmpty() ? (m_kind == Kind::Open ? QStringLiteral("Open") : QStringLiteral("Save"))
                                         : prompt);
}

QString FilePanel::message() const
{
    return m_messageLabel->text();
}

void FilePanel::setMessage(const QString& message)
{
    m_messageLabel->setText(message);
    m_messageLabel->setVisible(!message.isEmpty());
}

void FilePanel::setAccessoryView(QWidget* view)
{
    if (view == m_accessoryView)
        return;
    if (m_accessoryView) {
        m_layout->removeWidget(m_accessoryView);
        m_accessoryView->hide();
        m_accessoryView->setParent(nullptr);
        m_accessoryView->deleteLater();
    }
    m_accessoryView = view;
    if (view) {
        view->setParent(this);
        // Below the list, above the error and the buttons.
        m_layout->insertWidget(m_layout->indexOf(m_errorLabel), view);
        view->show();
    }
}

QString FilePanel::nameFieldStringValue() const
{
    return m_nameField ? m_nameField->text() : QString();
}

void FilePanel::setNameFieldStringValue(const QString& name)
{
    if (m_nameField)
        m_nameField->setText(name);
}

QList<QUrl> FilePanel::URLs() const
{
    QList<QUrl> urls;
    for (const QString& path : m_paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

int FilePanel::runModal()
{
    m_paths.clear();
    clearError();
    return Application::shared().runModal(this);
}

void FilePanel::beginSheetModalForWindow(QWidget* window, CompletionHandler handler)
{
    m_paths.clear();
    clearError();
    Application::shared().beginSheet(this, window, [handler = std::move(handler)](int response) {
        if (handler)
            handler(response);
    });
}

QString FilePanel::pathOfIndex(const QModelIndex& index) const
{
    const QModelIndex source = index.model() == m_filter ? m_filter->mapToSource(index) : index;
    return m_model->filePath(source);
}

QStringList FilePanel::selectedPaths() const
{
    return m_selectedPaths;
}

void FilePanel::selectionChanged()
{
    // Kept as paths: an item that goes away under the selection stays chosen,
    // so that OK reports it rather than quietly choosing something else.
    m_selectedPaths.clear();
    for (const QModelIndex& index : m_listView->selectionModel()->selectedIndexes())
        m_selectedPaths.append(pathOfIndex(index));
    if (m_kind == Kind::Save && m_selectedPaths.size() == 1) {
        const QFileInfo info(m_selectedPaths.first());
        if (!info.isDir() || isPackageAtPath(info.filePath()))
            setNameFieldStringValue(info.fileName());
    }
}

void FilePanel::activated(const QModelIndex& index)
{
    const QString path = pathOfIndex(index);
    const QFileInfo info(path);
    if (info.isDir() && !isPackageAtPath(path)) {
        setDirectory(path);
        return;
    }
    if (m_kind == Kind::Save) {
        setNameFieldStringValue(info.fileName());
        return;
    }
    if (canChoosePath(path))
        confirm({path});
}

void FilePanel::goUp()
{
    QDir folder(m_directory);
    if (folder.cdUp())
        setDirectory(folder.absolutePath());
}

void FilePanel::showError(const QString& text)
{
    m_errorText = text;
    m_errorLabel->setText(text);
    m_errorLabel->setVisible(true);
}

void FilePanel::clearError()
{
    m_errorText.clear();
    m_errorLabel->clear();
    m_errorLabel->setVisible(false);
}

QString FilePanel::savePathForName(const QString& directory, QString name, QString* refusal) const
{
    // A "/" would leave the folder; it shows as ":" in a file name.
    name.replace(u'/', u':');
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        *refusal = QStringLiteral("Please enter a name.");
        return QString();
    }
    if (!m_allowedFileTypes.isEmpty() && !matchesAllowedTypes(QDir(directory).filePath(name))) {
        const QString& first = m_allowedFileTypes.first();
        QString extension = first;
        if (first.contains(u'.'))
            extension = TypeIdentifier::preferredTagWithClass(first, TypeTagClass::FilenameExtension);
        if (!extension.isEmpty() && !extension.startsWith(u'\''))
            name += u'.' + extension;
    }
    if (name.toUtf8().size() > filepanel::MaximumNameBytes) {
        *refusal = QStringLiteral("The name “%1” is too long. Please choose a shorter name.").arg(name);
        return QString();
    }
    const QFileInfo folder(directory);
    if (!folder.isDir()) {
        *refusal = QStringLiteral("The folder “%1” can’t be found.").arg(folder.fileName());
        return QString();
    }
    return QDir(directory).filePath(name);
}

void FilePanel::ok()
{
    if (m_kind == Kind::Save) {
        QString refusal;
        const QString path = savePathForName(m_directory, nameFieldStringValue(), &refusal);
        if (path.isEmpty()) {
            showError(refusal);
            return;
        }
        confirm({path});
        return;
    }
    QStringList chosen = selectedPaths();
    if (chosen.isEmpty() && m_canChooseDirectories)
        chosen = {m_directory};
    if (chosen.isEmpty())
        return;
    confirm(chosen);
}

void FilePanel::confirm(QStringList candidates)
{
    clearError();
    if (candidates.size() > 1 && !m_allowsMultipleSelection) {
        showError(QStringLiteral("Please choose only one item."));
        return;
    }
    for (QString& path : candidates) {
        path = filepanel::plainFolderPath(QFileInfo(path).absoluteFilePath());
        if (m_kind == Kind::Open) {
            const QFileInfo info(path);
            if (!info.exists()) {
                showError(QStringLiteral("The item “%1” can’t be found.").arg(info.fileName()));
                return;
            }
            if (!canChoosePath(path)) {
                showError(QStringLiteral("The item “%1” can’t be chosen here.").arg(info.fileName()));
                return;
            }
        }
        if (m_validationDelegate) {
            ErrorPtr error;
            if (!m_validationDelegate(*this, path, &error)) {
                if (error) {
                    const QString suggestion = error->localizedRecoverySuggestion();
                    showError(suggestion.isEmpty() ? error->localizedDescription()
                                                   : error->localizedDescription() + u'\n' + suggestion);
                } else {
                    showError(QStringLiteral("The item “%1” can’t be used.").arg(QFileInfo(path).fileName()));
                }
                return;
            }
        }
    }
    m_paths = candidates;
    done(ModalResponseOK);
}

void FilePanel::cancel()
{
    m_paths.clear();
    clearError();
    done(ModalResponseCancel);
}

void FilePanel::answerWithPaths(const QStringList& paths)
{
    if (m_kind == Kind::Save) {
        if (paths.isEmpty())
            return;
        const QFileInfo info(paths.first());
        setDirectory(info.absolutePath());
        setNameFieldStringValue(info.fileName());
        ok();
        return;
    }
    if (!paths.isEmpty())
        setDirectory(QFileInfo(paths.first()).absolutePath());
    if (paths.isEmpty())
        ok();
    else
        confirm(paths);
}

} // namespace platform
