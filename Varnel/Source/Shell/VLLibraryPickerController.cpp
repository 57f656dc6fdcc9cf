#include "Varnel/Source/Shell/VLLibraryPickerController.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/UI/ArrayController.h"
#include "Platform/UI/ArrayTableModel.h"
#include "Platform/Desktop/Pasteboard.h"

#include "ui_LibraryPicker.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>
#include <set>

ZR_REGISTER_FORM("LibraryPicker", Ui::LibraryPicker);

namespace vllibrarypickercontroller {

constexpr int IconSide = 32;

// The library image is small: shown at the items' icon size.
QIcon iconAtItemSize(const QIcon& icon)
{
    if (icon.isNull())
        return icon;
    const QSize side(IconSide, IconSide);
    QPixmap pixmap = icon.pixmap(side);
    if (pixmap.width() < IconSide && pixmap.height() < IconSide)
        pixmap = pixmap.scaled(side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QIcon(pixmap);
}

// The picked libraries as items: each item's icon and name, a library's
// path as its tool tip. An owner may show a plain list item among them (a
// library still to be made), drawn with its own icon.
class LibraryItemsModel : public platform::ArrayTableModel
{
public:
    LibraryItemsModel(std::shared_ptr<platform::ArrayController> controller, QObject* parent)
        : platform::ArrayTableModel(std::move(controller), {platform::TableColumn{QString(), QStringLiteral("name")}},
                                    parent)
    {}

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DecorationRole || role == Qt::ToolTipRole) {
            const auto item = objectAtRow(index.row()).objectAs<VLListItem>();
            if (!item)
                return {};
            if (role == Qt::DecorationRole)
                return iconAtItemSize(item->icon());
            const auto library = std::dynamic_pointer_cast<VLLibrary>(item);
            return library ? QDir::toNativeSeparators(library->path()) : QVariant();
        }
        return platform::ArrayTableModel::data(index, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
};

// Sizes the items between the picker's minimum and maximum sizes: in a
// column each item is as wide as the list, in a row as high.
class LibraryItemDelegate : public QStyledItemDelegate
{
public:
    explicit LibraryItemDelegate(QListView* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {}

    struct Sizes
    {
        bool vertical = true;
        double minWidth = 100;
        double minHeight = 40;
        double maxWidth = 200;
        double maxHeight = 60;
    };

    void setSizes(const Sizes& sizes)
    {
        m_sizes = sizes;
        emit sizeHintChanged(QModelIndex());
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        const QSize room = m_view->viewport()->size();
        const auto clamp = [](double value, double low, double high) { return std::max(low, std::min(value, high)); };
        if (m_sizes.vertical) {
            const double height =
                clamp(natural.height(), m_sizes.minHeight, std::max(m_sizes.minHeight, m_sizes.maxHeight));
            return QSize(static_cast<int>(std::max<double>(room.width(), m_sizes.minWidth)), static_cast<int>(height));
        }
        const double width = clamp(natural.width(), m_sizes.minWidth, std::max(m_sizes.minWidth, m_sizes.maxWidth));
        return QSize(static_cast<int>(width), static_cast<int>(std::max<double>(room.height(), m_sizes.minHeight)));
    }

    // In a row an item is as high as the list: its icon and name stand
    // together in its middle.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (m_sizes.vertical)
            return QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem centred(option);
        const int natural = QStyledItemDelegate::sizeHint(option, index).height();
        if (natural < option.rect.height())
            centred.rect = QRect(option.rect.left(), option.rect.top() + (option.rect.height() - natural) / 2,
                                 option.rect.width(), natural);
        QStyledItemDelegate::paint(painter, centred, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationSize = QSize(IconSide, IconSide);
        option->textElideMode = Qt::ElideMiddle;
        // Nothing is selected here: no focus or hover mark on an item.
        option->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        if (m_sizes.vertical) {
            option->decorationPosition = QStyleOptionViewItem::Left;
            option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        } else {
            option->decorationPosition = QStyleOptionViewItem::Top;
            option->displayAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
        }
    }

private:
    QListView* m_view;
    Sizes m_sizes;
};

} // namespace vllibrarypickercontroller

const platform::Class& VLLibraryPickerController::staticClass()
{
    using Self = VLLibraryPickerController;
    static const platform::Class cls(
        platform::ClassBuilder<Self>(QStringLiteral("VLLibraryPickerController"))
            .attribute<&Self::enabled, &Self::setEnabled>(QStringLiteral("enabled"))
            .attribute<&Self::acceptsFileDrops, &Self::setAcceptsFileDrops>(QStringLiteral("acceptsFileDrops"))
            .attribute<&Self::isVertical, &Self::setIsVertical>(QStringLiteral("isVertical"))
            .attribute<&Self::minItemWidth, &Self::setMinItemWidth>(QStringLiteral("minItemWidth"))
            .attribute<&Self::minItemHeight, &Self::setMinItemHeight>(QStringLiteral("minItemHeight"))
            .attribute<&Self::maxItemWidth, &Self::setMaxItemWidth>(QStringLiteral("maxItemWidth"))
            .attribute<&Self::maxItemHeight, &Self::setMaxItemHeight>(QStringLiteral("maxItemHeight"))
            .attribute<&Self::emptyDisplayMessage, &Self::setEmptyDisplayMessage>(
                QStringLiteral("emptyDisplayMessage")));
    return cls;
}

QString VLLibraryPickerController::libraryPasteboardType()
{
    return VLLibrary::pasteboardType();
}

VLLibraryPickerController::VLLibraryPickerController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
    , m_librariesArrayController(std::make_shared<platform::ArrayController>())
{
    m_librariesArrayController->setSelectsInsertedObjects(false);
    m_librariesArrayController->setAvoidsEmptySelection(false);
}

VLLibraryPickerController::~VLLibraryPickerController()
{
    m_bindings.clear();
    if (m_libraryCollectionView)
        m_libraryCollectionView->setDelegate(nullptr);
}

QString VLLibraryPickerController::viewNibName() const
{
    return QStringLiteral("LibraryPicker");
}

// ---- bindings

void VLLibraryPickerController::bind(const QString& binding, platform::Object& object, const QString& keyPath,
                                     const platform::BindingOptions& options)
{
    unbind(binding);
    if (binding == QLatin1String("libraries")) {
        m_librariesArrayController->bindContentArray(object, keyPath);
        return;
    }
    m_bindings.emplace_back(binding, platform::Binding::bind(*this, binding, object, keyPath, options));
}

void VLLibraryPickerController::unbind(const QString& binding)
{
    if (binding == QLatin1String("libraries")) {
        m_librariesArrayController->unbindContentArray();
        return;
    }
    std::erase_if(m_bindings, [&](const auto& entry) { return entry.first == binding; });
}

// ---- the list

void VLLibraryPickerController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    if (auto* picker = form<Ui::LibraryPicker>())
        setLibraryCollectionView(picker->libraryCollectionView);
    refreshCollectionViewSettings();
}

void VLLibraryPickerController::setLibraryCollectionView(VLLibraryPickerCollectionView* view)
{
    if (m_libraryCollectionView == view)
        return;
    if (m_libraryCollectionView)
        m_libraryCollectionView->setDelegate(nullptr);
    m_libraryCollectionView = view;
    if (!view)
        return;
    view->setDelegate(this);
    view->setIconSize(QSize(vllibrarypickercontroller::IconSide, vllibrarypickercontroller::IconSide));
    view->setItemDelegate(new vllibrarypickercontroller::LibraryItemDelegate(view));
    view->setAlphaValue(m_enabled ? 1.0 : 0.5);
    // A library dropped by mistake is taken out again from its menu.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [weakSelf, view](const QPoint& position) {
        const auto self = std::static_pointer_cast<VLLibraryPickerController>(weakSelf.lock());
        if (QMenu* menu = self ? self->contextMenuAt(position) : nullptr) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(view->viewport()->mapToGlobal(position));
        }
    });
    setLibrariesArrayController(m_librariesArrayController);
}

void VLLibraryPickerController::setLibrariesArrayController(
    const std::shared_ptr<platform::ArrayController>& controller)
{
    if (!controller)
        return;
    m_librariesArrayController = controller;
    if (!m_libraryCollectionView)
        return;
    QAbstractItemModel* old = m_libraryCollectionView->model();
    m_libraryCollectionView->setModel(
        new vllibrarypickercontroller::LibraryItemsModel(controller, m_libraryCollectionView));
    if (old && old->parent() == m_libraryCollectionView)
        delete old;
    m_libraryCollectionView->viewport()->update();
}

void VLLibraryPickerController::refreshCollectionViewSettings()
{
    VLLibraryPickerCollectionView* view = m_libraryCollectionView;
    if (!view)
        return;
    view->setFlow(m_isVertical ? QListView::TopToBottom : QListView::LeftToRight);
    view->setWrapping(false);
    view->setVerticalScrollBarPolicy(m_isVertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(m_isVertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (auto* delegate = dynamic_cast<vllibrarypickercontroller::LibraryItemDelegate*>(view->itemDelegate()))
        delegate->setSizes({m_isVertical, m_minItemWidth, m_minItemHeight, m_maxItemWidth, m_maxItemHeight});
}

void VLLibraryPickerController::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    assignObserved(m_enabled, enabled, QStringLiteral("enabled"));
    if (m_libraryCollectionView)
        m_libraryCollectionView->setAlphaValue(enabled ? 1.0 : 0.5);
}

QString VLLibraryPickerController::emptyDisplayMessage() const
{
    (void)const_cast<VLLibraryPickerController*>(this)->view();
    return m_libraryCollectionView ? m_libraryCollectionView->emptyDisplayMessage() : QString();
}

void VLLibraryPickerController::setEmptyDisplayMessage(const QString& message)
{
    (void)view();
    if (!m_libraryCollectionView || m_libraryCollectionView->emptyDisplayMessage() == message)
        return;
    willChangeValueForKey(QStringLiteral("emptyDisplayMessage"));
    m_libraryCollectionView->setEmptyDisplayMessage(message);
    didChangeValueForKey(QStringLiteral("emptyDisplayMessage"));
}

// ---- the picked libraries

void VLLibraryPickerController::removeLibrary(const std::shared_ptr<VLLibrary>& library)
{
    if (library)
        m_librariesArrayController->removeObject(platform::Value(library));
}

std::vector<std::shared_ptr<VLLibrary>> VLLibraryPickerController::pickedLibraries() const
{
    std::vector<std::shared_ptr<VLLibrary>> picked;
    for (const platform::Value& object : m_librariesArrayController->arrangedObjects()) {
        if (auto library = object.objectAs<VLLibrary>())
            picked.push_back(std::move(library));
    }
    return picked;
}

QMenu* VLLibraryPickerController::contextMenuAt(const QPoint& position)
{
    if (!m_libraryCollectionView)
        return nullptr;
    const QModelIndex index = m_libraryCollectionView->indexAt(position);
    const auto* model = dynamic_cast<platform::ArrayTableModel*>(m_libraryCollectionView->model());
    const auto library = index.isValid() && model ? model->objectAtRow(index.row()).objectAs<VLLibrary>() : nullptr;
    if (!library)
        return nullptr;
    auto* menu = new QMenu(m_libraryCollectionView);
    QAction* remove = menu->addAction(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLLibraryPickerController.removeLibrary"), QStringLiteral("Remove \u201c%@\u201d"),
        library->name()));
    remove->setEnabled(m_enabled);
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    const std::weak_ptr<VLLibrary> weakLibrary = library;
    QObject::connect(remove, &QAction::triggered, menu, [weakSelf, weakLibrary] {
        const auto self = std::static_pointer_cast<VLLibraryPickerController>(weakSelf.lock());
        if (self && self->enabled())
            self->removeLibrary(weakLibrary.lock());
    });
    return menu;
}

bool VLLibraryPickerController::isPicked(const VLLibrary& library) const
{
    const platform::ValueArray& arranged = m_librariesArrayController->arrangedObjects();
    return std::any_of(arranged.begin(), arranged.end(),
                       [&](const platform::Value& object) { return object.objectAs<VLLibrary>().get() == &library; });
}

void VLLibraryPickerController::insertLibraries(const std::vector<std::shared_ptr<VLLibrary>>& libraries,
                                                std::size_t index)
{
    platform::ValueArray objects;
    for (const auto& library : libraries)
        objects.push_back(platform::Value(library));
    const std::size_t at = std::min(index, m_librariesArrayController->arrangedObjects().size());
    m_librariesArrayController->insertObjectsAtArrangedObjectIndexes(objects, at);
}

// ---- drops

std::vector<std::shared_ptr<VLLibrary>>
VLLibraryPickerController::librariesOnPasteboard(const QMimeData& pasteboard) const
{
    std::vector<std::shared_ptr<VLLibrary>> libraries;
    const QString type = libraryPasteboardType();
    for (const QByteArray& item : platform::Pasteboard::readItems(pasteboard, type)) {
        auto library = VLLibrary::libraryFromPasteboardPropertyList(item, type, m_libraryManager);
        if (library && std::find(libraries.begin(), libraries.end(), library) == libraries.end())
            libraries.push_back(std::move(library));
    }
    return libraries;
}

bool VLLibraryPickerController::fileDropsAllowed() const
{
    return m_acceptsFileDrops && m_libraryManager;
}

platform::DragOperation VLLibraryPickerController::collectionViewValidateDropProposedIndexDropOperation(
    VLLibraryPickerCollectionView& /*view*/, const platform::DraggingInfo& info, std::size_t* /*proposedIndex*/,
    VLLibraryPickerCollectionView::DropOperation* dropOperation)
{
    if (!m_enabled)
        return platform::DragOperation::None;
    const QMimeData& pasteboard = info.draggingPasteboard();
    if (!librariesOnPasteboard(pasteboard).empty()) {
        if (dropOperation)
            *dropOperation = VLLibraryPickerCollectionView::DropOperation::Before;
        return platform::DragOperation::Link;
    }
    if (!fileDropsAllowed())
        return platform::DragOperation::None;
    for (const QUrl& url : platform::Pasteboard::fileURLs(pasteboard)) {
        if (VLLibrary::isValidLibraryAtPath(url.toLocalFile())) {
            if (dropOperation)
                *dropOperation = VLLibraryPickerCollectionView::DropOperation::Before;
            return platform::DragOperation::Copy;
        }
    }
    return platform::DragOperation::None;
}

bool VLLibraryPickerController::collectionViewAcceptDropIndexDropOperation(
    VLLibraryPickerCollectionView& /*view*/, const platform::DraggingInfo& info, std::size_t index,
    VLLibraryPickerCollectionView::DropOperation /*dropOperation*/)
{
    if (!m_enabled)
        return false;
    const QMimeData& pasteboard = info.draggingPasteboard();

    if (std::vector<std::shared_ptr<VLLibrary>> libraries = librariesOnPasteboard(pasteboard); !libraries.empty()) {
        std::erase_if(libraries, [this](const auto& library) { return isPicked(*library); });
        if (libraries.empty())
            return false;
        insertLibraries(libraries, index);
        return true;
    }

    if (!fileDropsAllowed())
        return false;
    // Only libraries go to the catalogue: anything else dropped with them
    // would be catalogued as a library.
    // Each folder as the system follows its path ("link/.." is the parent of
    // the link's target), the form the catalogue keeps.
    QStringList paths;
    for (const QUrl& url : platform::Pasteboard::fileURLs(pasteboard)) {
        const QString path = VLLibraryIdentity::canonicalPath(url.toLocalFile());
        if (!path.isEmpty() && !paths.contains(path) && VLLibrary::isValidLibraryAtPath(path))
            paths << path;
    }
    if (paths.isEmpty())
        return false;
    const auto manager = m_libraryManager;
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    const std::set<std::shared_ptr<VLLibrary>> added =
        manager->addLibrariesFromPaths(paths, [weakSelf](const platform::ErrorPtr& error) {
            if (const auto self = std::static_pointer_cast<VLLibraryPickerController>(weakSelf.lock()))
                self->zr_presentError(error, nullptr);
        });

    // In the order dropped; the catalogue answers a set.
    std::vector<std::shared_ptr<VLLibrary>> libraries;
    for (const QString& path : paths) {
        const auto library = manager->libraryWithPath(path, false, false, false, nullptr);
        if (library && added.count(library) &&
            std::find(libraries.begin(), libraries.end(), library) == libraries.end())
            libraries.push_back(library);
    }
    std::vector<std::shared_ptr<VLLibrary>> rest;
    for (const auto& library : added) {
        if (std::find(libraries.begin(), libraries.end(), library) == libraries.end())
            rest.push_back(library);
    }
    std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a->path() < b->path(); });
    libraries.insert(libraries.end(), rest.begin(), rest.end());
    // A library picked already is not picked twice.
    std::erase_if(libraries, [this](const auto& library) { return isPicked(*library); });
    if (libraries.empty())
        return false;
    insertLibraries(libraries, index);
    return true;
}
