#include "VLFindLibrariesHelper.h"

#include "Varnel/Source/Catalogue/VLLibraryFinder.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "ZRAppKit/ZRApplicationAdditions.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Processes/FileViewer.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/FilePanel.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/Foundation/MainQueue.h"

#include "ui_FindLibraries.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QUrl>
#include <QtGui/QIcon>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <map>

namespace vlfindlibrarieshelper {

const QString PromptKey = QStringLiteral("prompt");
const QString MessageKey = QStringLiteral("message");
const QString LibraryFinderKey = QStringLiteral("libraryFinder");
const QString StatusMessageKey = QStringLiteral("statusMessage");

enum Column { NameColumn, LibraryTypeColumn, VersionColumn, ModificationDateColumn, ColumnCount };

// Shows an item in the user's file manager.
void revealInFileManager(const QString& path)
{
    (void)platform::selectFileInFileViewer(path, nullptr);
}

// The folder-choosing panel of the sheet's "Choose Manually" button.
QString runChooseLibraryPanel(QWidget* parent)
{
    platform::FilePanel panel(platform::FilePanel::Kind::Open, parent);
    panel.setWindowTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindLibrariesHelper.chooseLibraryTitle"),
                                                           QStringLiteral("Choose a Library")));
    panel.setCanChooseFiles(false);
    panel.setCanChooseDirectories(true);
    panel.setDirectory(QDir::homePath());
    return panel.runModal() == platform::ModalResponseOK ? panel.path() : QString();
}

} // namespace vlfindlibrarieshelper

// The table's rows: the finder's records, newest modification first, with
// the rows of the records that stay kept in place (and selected) as records
// come and go.
class VLFoundLibrariesModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setFinder(const std::shared_ptr<VLLibraryFinder>& finder)
    {
        beginResetModel();
        m_listObservation.reset();
        m_versionObservations.clear();
        m_records.clear();
        m_finder = finder;
        endResetModel();
        if (!finder)
            return;
        m_listObservation =
            platform::observe(*finder, QStringLiteral("foundLibraries"), {}, [this](platform::Object&, const auto&) {
                synchronize();
            });
        synchronize();
    }

    const std::vector<std::shared_ptr<VLFoundLibrary>>& records() const { return m_records; }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_records.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : vlfindlibrarieshelper::ColumnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        using namespace vlfindlibrarieshelper;
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const VLFoundLibrary& record = *m_records[static_cast<std::size_t>(index.row())];
        if (role == Qt::DecorationRole && index.column() == NameColumn)
            return libraryIcon();
        if (role == Qt::ToolTipRole)
            return record.path();
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case NameColumn:
            return record.name();
        case LibraryTypeColumn:
            return record.libraryType();
        case VersionColumn:
            return record.versionString();
        case ModificationDateColumn:
            if (record.modificationDate().isDate())
                return QLocale().toString(record.modificationDate().toDate().toQDateTime().toLocalTime(),
                                          QLocale::ShortFormat);
            return {};
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        using namespace vlfindlibrarieshelper;
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case NameColumn:
            return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindLibrariesHelper.column.name"),
                                                     QStringLiteral("Name"));
        case LibraryTypeColumn:
            return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindLibrariesHelper.column.libraryType"),
                                                     QStringLiteral("Type"));
        case VersionColumn:
            return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindLibrariesHelper.column.version"),
                                                     QStringLiteral("Version"));
        case ModificationDateColumn:
            return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindLibrariesHelper.column.modificationDate"),
                                                     QStringLiteral("Date Modified"));
        default:
            return {};
        }
    }

private:
    // Newest first; records without a date last.
    static bool arrangedBefore(const VLFoundLibrary& a, const VLFoundLibrary& b)
    {
        const platform::Value da = a.modificationDate();
        const platform::Value db = b.modificationDate();
        if (!da.isDate() || !db.isDate())
            return da.isDate() && !db.isDate();
        return da.toDate().timeIntervalSinceReferenceDate() > db.toDate().timeIntervalSinceReferenceDate();
    }

    static QVariant libraryIcon()
    {
        static const QString path = [] {
            const auto bundle = platform::Bundle::main();
            return bundle ? bundle->pathForResource(QStringLiteral("library"), QStringLiteral("png")) : QString();
        }();
        return path.isEmpty() ? QVariant() : QVariant(QIcon(path));
    }

    // Brings the rows in line with the finder's list: removals, then each
    // new record at its place in the order.
    void synchronize()
    {
        const auto current = m_finder ? m_finder->foundLibraries() : std::vector<std::shared_ptr<VLFoundLibrary>>();
        for (std::size_t row = m_records.size(); row-- > 0;) {
            if (std::find(current.begin(), current.end(), m_records[row]) != current.end())
                continue;
            beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
            m_versionObservations.erase(m_records[row].get());
            m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(row));
            endRemoveRows();
        }
        for (const auto& record : current) {
            if (std::find(m_records.begin(), m_records.end(), record) != m_records.end())
                continue;
            const auto place = std::upper_bound(m_records.begin(), m_records.end(), record,
                                                [](const auto& a, const auto& b) { return arrangedBefore(*a, *b); });
            const int row = static_cast<int>(place - m_records.begin());
            beginInsertRows({}, row, row);
            m_records.insert(place, record);
            VLFoundLibrary* recordPointer = record.get();
            m_versionObservations.emplace(
                recordPointer, platform::observe(*record, QStringLiteral("versionString"), {},
                                                 [this, recordPointer](platform::Object&, const auto&) {
                                                     versionChanged(recordPointer);
                                                 }));
            endInsertRows();
        }
    }

    void versionChanged(const VLFoundLibrary* record)
    {
        for (std::size_t row = 0; row < m_records.size(); ++row)
            if (m_records[row].get() == record) {
                const QModelIndex cell = index(static_cast<int>(row), vlfindlibrarieshelper::VersionColumn);
                emit dataChanged(cell, cell);
            }
    }

    std::shared_ptr<VLLibraryFinder> m_finder;
    std::vector<std::shared_ptr<VLFoundLibrary>> m_records;
    platform::ObservationToken m_listObservation;
    std::map<const VLFoundLibrary*, platform::ObservationToken> m_versionObservations;
};

struct VLFindLibrariesHelper::Observations
{
    platform::ObservationToken status;
};

const platform::Class& VLFindLibrariesHelper::staticClass()
{
    using namespace vlfindlibrarieshelper;
    static const platform::Class cls(
        platform::ClassBuilder<VLFindLibrariesHelper>(QStringLiteral("VLFindLibrariesHelper"))
            .factory()
            .attribute<&VLFindLibrariesHelper::prompt, &VLFindLibrariesHelper::setPrompt>(PromptKey)
            .attribute<&VLFindLibrariesHelper::message, &VLFindLibrariesHelper::setMessage>(MessageKey)
            .toOne<&VLFindLibrariesHelper::libraryFinder>(LibraryFinderKey)
            .attribute<&VLFindLibrariesHelper::statusMessage>(StatusMessageKey)
            .dependentKey(StatusMessageKey, {MessageKey, QStringLiteral("libraryFinder.isSearching"),
                                             QStringLiteral("libraryFinder.foundLibraries")})
            .manualNotification(PromptKey)
            .manualNotification(MessageKey)
            .manualNotification(LibraryFinderKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFindLibrariesHelper);

VLFindLibrariesHelper::VLFindLibrariesHelper()
    : m_prompt(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindLibrariesHelper.defaultPrompt"),
                                                 QStringLiteral("Choose")))
    , m_message(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindLibrariesHelper.defaultMessage"),
                                                  QStringLiteral("Choose one or more libraries from the list below")))
    , m_observations(std::make_unique<Observations>())
    , m_chooseLibraryPanel(&vlfindlibrarieshelper::runChooseLibraryPanel)
    , m_revealFunction(&vlfindlibrarieshelper::revealInFileManager)
{
}

VLFindLibrariesHelper::~VLFindLibrariesHelper()
{
    m_observations.reset();
    if (m_model)
        m_model->setFinder(nullptr);
    delete m_window;
}

std::shared_ptr<VLFindLibrariesHelper> VLFindLibrariesHelper::findLibrariesHelper()
{
    return std::make_shared<VLFindLibrariesHelper>();
}

void VLFindLibrariesHelper::setPrompt(const QString& prompt)
{
    assignObserved(m_prompt, prompt, vlfindlibrarieshelper::PromptKey);
    if (m_ui)
        m_ui->promptButton->setText(m_prompt);
}

void VLFindLibrariesHelper::setMessage(const QString& message)
{
    assignObserved(m_message, message, vlfindlibrarieshelper::MessageKey);
}

void VLFindLibrariesHelper::setLibraryFinder(const std::shared_ptr<VLLibraryFinder>& finder)
{
    assignObserved(m_libraryFinder, finder, vlfindlibrarieshelper::LibraryFinderKey);
    if (m_model)
        m_model->setFinder(finder);
}

QString VLFindLibrariesHelper::statusMessage() const
{
    // The searching and not-found texts speak of our own search; the keys
    // keep the defaults that named the platform's search.
    if (m_libraryFinder && m_libraryFinder->countOfFoundLibraries() > 0)
        return ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLFindLibrariesHelper.statusMessage.chooseLibraries"),
            QStringLiteral("Choose one or more libraries from the list below. If you wish to add a library that "
                           "Spotlight did not find, click the \u201C" "Choose Manually\u201D button."));
    if (m_libraryFinder && m_libraryFinder->isSearching())
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindLibrariesHelper.statusMessage.searching"),
                                                 QStringLiteral("Spotlight is searching for libraries\u2026"));
    return ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLFindLibrariesHelper.noLibrariesFound"),
        QStringLiteral("No additional libraries were found. If you wish to add a library that Spotlight did not "
                       "find, click the \u201C" "Choose Manually\u201D button."));
}

// ---- the sheet

void VLFindLibrariesHelper::loadWindow()
{
    if (m_window)
        return;
    m_window = new QDialog;
    m_ui = std::make_unique<Ui::FindLibraries>();
    m_ui->setupUi(m_window);
    m_model = new VLFoundLibrariesModel(m_window);
    m_ui->foundLibrariesTableView->setModel(m_model);
    m_ui->foundLibrariesTableView->horizontalHeader()->setSectionResizeMode(vlfindlibrarieshelper::NameColumn,
                                                                            QHeaderView::Stretch);
    m_ui->promptButton->setText(m_prompt);

    const std::weak_ptr<VLFindLibrariesHelper> weakSelf =
        std::static_pointer_cast<VLFindLibrariesHelper>(shared_from_this());
    auto action = [weakSelf](void (VLFindLibrariesHelper::*member)()) {
        return [weakSelf, member] {
            if (const auto self = weakSelf.lock())
                ((*self).*member)();
        };
    };
    QObject::connect(m_ui->promptButton, &QPushButton::clicked, m_window, action(&VLFindLibrariesHelper::addLibraries));
    QObject::connect(m_ui->cancelButton, &QPushButton::clicked, m_window, action(&VLFindLibrariesHelper::cancel));
    QObject::connect(m_ui->chooseManuallyButton, &QPushButton::clicked, m_window,
                     action(&VLFindLibrariesHelper::chooseLibrary));
    // Escape and the window's close button cancel.
    QObject::connect(m_window, &QDialog::rejected, m_window, [weakSelf] {
        if (const auto self = weakSelf.lock())
            if (self->m_libraryFinder)
                self->m_libraryFinder->stopSearching();
    });
    QObject::connect(m_ui->foundLibrariesTableView->selectionModel(), &QItemSelectionModel::selectionChanged, m_window,
                     action(&VLFindLibrariesHelper::updatePathControl));
    windowDidLoad();
}

void VLFindLibrariesHelper::windowDidLoad()
{
    const bool hideType = !VLLibraryFinder::installedIPhotoOpensApertureLibraries();
    m_ui->foundLibrariesTableView->setColumnHidden(vlfindlibrarieshelper::LibraryTypeColumn, hideType);
    const std::weak_ptr<VLFindLibrariesHelper> weakSelf =
        std::static_pointer_cast<VLFindLibrariesHelper>(shared_from_this());
    QObject::connect(m_ui->foundLibrariesTableView, &QTableView::doubleClicked, m_window, [weakSelf](const QModelIndex&) {
        if (const auto self = weakSelf.lock())
            self->addLibraries();
    });
    m_observations->status = platform::observe(*this, vlfindlibrarieshelper::StatusMessageKey,
                                               platform::ObservingOption::Initial,
                                               [this](platform::Object&, const auto&) { updateStatus(); });
}

QTableView* VLFindLibrariesHelper::foundLibrariesTableView() const
{
    return m_ui ? m_ui->foundLibrariesTableView : nullptr;
}

bool VLFindLibrariesHelper::isLibraryTypeColumnHidden() const
{
    return m_ui && m_ui->foundLibrariesTableView->isColumnHidden(vlfindlibrarieshelper::LibraryTypeColumn);
}

void VLFindLibrariesHelper::updateStatus()
{
    // The sheet's widgets go with the window it hung on; the finder is
    // dropped after that, from the main queue.
    if (m_ui && m_window)
        m_ui->statusLabel->setText(statusMessage());
}

void VLFindLibrariesHelper::beginFindLibrariesSheetModalForWindow(QWidget* window,
                                                                  const std::shared_ptr<VLLibraryManager>& libraryManager,
                                                                  CompletionHandler completionHandler)
{
    loadWindow();
    auto finder = std::make_shared<VLLibraryFinder>();
    finder->setLibraryManager(libraryManager);
    setLibraryFinder(finder);
    m_completionHandler = std::move(completionHandler);
    m_keepAliveWhileShown = std::static_pointer_cast<VLFindLibrariesHelper>(shared_from_this());

    const std::weak_ptr<VLFindLibrariesHelper> weakSelf = m_keepAliveWhileShown;
    zr_beginSheet(platform::Application::shared(), m_window, window, [weakSelf](int returnCode) {
        if (const auto self = weakSelf.lock())
            self->sheetDidEnd(returnCode);
    });
    finder->startSearching();
}

void VLFindLibrariesHelper::sheetDidEnd(int returnCode)
{
    const std::optional<QStringList> paths = returnCode == 1 ? std::optional<QStringList>(selectedPaths()) : std::nullopt;
    CompletionHandler handler = std::move(m_completionHandler);
    m_completionHandler = nullptr;
    std::shared_ptr<VLFindLibrariesHelper> self = std::move(m_keepAliveWhileShown);
    platform::MainQueue::async([self, handler, paths] {
        if (handler)
            handler(paths);
        // The finder goes with the sheet, and its query with it.
        self->setLibraryFinder(nullptr);
    });
}

void VLFindLibrariesHelper::addLibraries()
{
    if (m_window)
        platform::Application::shared().endSheet(m_window, 1);
}

void VLFindLibrariesHelper::cancel()
{
    if (m_libraryFinder)
        m_libraryFinder->stopSearching();
    if (m_window)
        platform::Application::shared().endSheet(m_window, 0);
}

void VLFindLibrariesHelper::chooseLibrary()
{
    if (!m_libraryFinder || !m_chooseLibraryPanel)
        return;
    const QString path = m_chooseLibraryPanel(m_window);
    if (path.isEmpty())
        return;
    const auto record = m_libraryFinder->addFoundLibraryAtPath(path);
    if (!record)
        return;
    selectPaths({record->path()});
}

void VLFindLibrariesHelper::revealPath(const QString& path)
{
    if (!path.isEmpty() && m_revealFunction)
        m_revealFunction(path);
}

QStringList VLFindLibrariesHelper::arrangedPaths() const
{
    QStringList paths;
    if (m_model)
        for (const auto& record : m_model->records())
            paths.append(record->path());
    return paths;
}

QStringList VLFindLibrariesHelper::selectedPaths() const
{
    QStringList paths;
    if (!m_ui)
        return paths;
    const QModelIndexList rows = m_ui->foundLibrariesTableView->selectionModel()->selectedRows();
    std::vector<int> ordered;
    for (const QModelIndex& row : rows)
        ordered.push_back(row.row());
    std::sort(ordered.begin(), ordered.end());
    for (int row : ordered)
        paths.append(m_model->records()[static_cast<std::size_t>(row)]->path());
    return paths;
}

void VLFindLibrariesHelper::selectPaths(const QStringList& paths)
{
    if (!m_ui)
        return;
    QTableView* table = m_ui->foundLibrariesTableView;
    QItemSelection selection;
    int lastRow = -1;
    for (std::size_t row = 0; row < m_model->records().size(); ++row)
        if (paths.contains(m_model->records()[row]->path())) {
            const int r = static_cast<int>(row);
            selection.select(m_model->index(r, 0), m_model->index(r, vlfindlibrarieshelper::ColumnCount - 1));
            lastRow = r;
        }
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (lastRow >= 0)
        table->scrollTo(m_model->index(lastRow, 0));
}

// The path control: one button per folder of the selected library's path;
// a click reveals that folder.
void VLFindLibrariesHelper::updatePathControl()
{
    if (!m_ui)
        return;
    QLayout* layout = m_ui->pathControl->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList selected = selectedPaths();
    if (selected.size() != 1)
        return;
    const QString path = QDir::cleanPath(selected.front());
    QString sofar;
    const std::weak_ptr<VLFindLibrariesHelper> weakSelf =
        std::static_pointer_cast<VLFindLibrariesHelper>(shared_from_this());
    for (const QString& component : path.split(u'/', Qt::SkipEmptyParts)) {
        sofar += u'/' + component;
        auto* button = new QToolButton(m_ui->pathControl);
        button->setText(component);
        button->setAutoRaise(true);
        const QString target = sofar;
        QObject::connect(button, &QToolButton::clicked, button, [weakSelf, target] {
            if (const auto self = weakSelf.lock())
                self->revealPath(target);
        });
        layout->addWidget(button);
    }
    if (auto* box = qobject_cast<QBoxLayout*>(layout))
        box->addStretch(1);
}
