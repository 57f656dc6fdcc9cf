#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"

#include "Varnel/Source/Browser/Panes/VLAlbumCell.h"
#include "Varnel/Source/Browser/Panes/VLDragScrollView.h"
#include "Varnel/Source/Browser/VLBrowserLogging.h"
#include "Varnel/Source/Browser/VLDragDestination.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ZROutlineViewAdditions.h"
#include "ZRAppKit/ZRTreeControllerAdditions.h"
#include "ZRFoundation/ZRObjectAdditions.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/UI/TreeController.h"
#include "Platform/UI/TreeModel.h"

#include "ui_AlbumList.h"

#include <QtCore/QHash>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QMimeData>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

#include <algorithm>
#include <cmath>
#include <unordered_set>

ZR_REGISTER_FORM("AlbumList", Ui::AlbumList);

namespace vlalbumlistcontroller {

const QString ChildrenKey = QStringLiteral("children");
const QString IDKey = QStringLiteral("id");
const QString SelectedPathsKey = QStringLiteral("selectedPaths");
const QString ExpandedPathsKey = QStringLiteral("expandedPaths");
const QString SelectedAlbumsKey = QStringLiteral("selectedAlbums");
const QString ScrollPositionKey = QStringLiteral("scrollPosition");

// The page of mainTabView shown while the snapshot is loaded, and the other.
constexpr int OutlinePage = 0;
constexpr int ProgressPage = 1;

VLContainer* containerOf(const platform::Value& value)
{
    return value.isObject() ? dynamic_cast<VLContainer*>(value.object().get()) : nullptr;
}

// The album icons by image name, read once from the bundle; a null image
// for a name without one.
QImage albumIcon(const QString& name)
{
    static QHash<QString, QImage> icons;
    if (name.isEmpty())
        return {};
    const auto found = icons.constFind(name);
    if (found != icons.constEnd())
        return *found;
    QImage image;
    if (const auto bundle = platform::Bundle::main()) {
        const QString path = bundle->pathForResource(name, QStringLiteral("png"));
        if (!path.isEmpty())
            image = QImage(path);
    }
    if (image.isNull())
        qCWarning(lcVLAlbumList) << "The album icon" << name << "is missing";
    icons.insert(name, image);
    return image;
}

// A stored list of value paths: an array of arrays of ids (numbers) or
// nulls. Paths of another kind are dropped; a list of another kind is none.
std::optional<platform::ValueArray> checkedPaths(const platform::Value& value, const QString& key)
{
    if (!value.isArray()) {
        qCInfo(lcVLAlbumList) << "Skipped the view-state value" << key << "of the wrong kind";
        return std::nullopt;
    }
    platform::ValueArray paths;
    for (const platform::Value& path : value.array()) {
        const bool fits = path.isArray() && std::all_of(path.array().begin(), path.array().end(), [](const platform::Value& level) {
                              return level.isNull() || (level.isNumber() && level.kind() != platform::Value::Kind::Boolean);
                          });
        if (fits)
            paths.push_back(path);
        else
            qCInfo(lcVLAlbumList) << "Skipped a path of the wrong kind in" << key;
    }
    return paths;
}

// The album tree for the outline: group rows are neither selected nor
// dragged; every other row may start a drag (the pane decides what goes).
class AlbumTreeModel : public platform::TreeModel
{
public:
    AlbumTreeModel(std::shared_ptr<platform::TreeController> controller, QObject* parent)
        : platform::TreeModel(std::move(controller), {platform::TableColumn{QString(), QStringLiteral("name")}}, parent)
    {
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        const platform::Value object = nodeForIndex(index)->representedObject();
        if (object.isObject() && dynamic_cast<VLAlbumGroup*>(object.object().get()))
            return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    }

    // An event without a name shows what the photo application shows for
    // it (its date), not an empty row.
    QVariant data(const QModelIndex& index, int role) const override
    {
        QVariant shown = platform::TreeModel::data(index, role);
        if (role != Qt::DisplayRole || !index.isValid() || !shown.toString().isEmpty())
            return shown;
        const platform::Value object = nodeForIndex(index)->representedObject();
        if (auto* event = object.isObject() ? dynamic_cast<VLEvent*>(object.object().get()) : nullptr)
            return event->displayName();
        return shown;
    }

    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::LinkAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
};

} // namespace vlalbumlistcontroller

const platform::Class& VLAlbumListController::staticClass()
{
    using C = VLAlbumListController;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("VLAlbumListController"))
            .orderedToMany<&C::children>(QStringLiteral("children"))
            .arrayAccessors<&C::countOfChildren, &C::objectInChildrenAtIndex, &C::insertObjectInChildrenAtIndex,
                            &C::removeObjectFromChildrenAtIndex, &C::replaceObjectInChildrenAtIndexWithObject>()
            .attribute<&C::selectedPaths, &C::setSelectedPaths>(QStringLiteral("selectedPaths"))
            .attribute<&C::expandedPaths, &C::setExpandedPaths>(QStringLiteral("expandedPaths"))
            .orderedToMany<&C::selectedAlbums>(QStringLiteral("selectedAlbums"))
            .orderedToMany<&C::photos>(QStringLiteral("photos"))
            .attribute<&C::allowDragging, &C::setAllowDragging>(QStringLiteral("allowDragging"))
            .attribute<&C::restoringState>(QStringLiteral("restoringState"))
            .attribute<&C::refreshingChildren>(QStringLiteral("refreshingChildren"))
            .dependentKey(QStringLiteral("photos"), {QStringLiteral("selectedAlbums")})
            .manualNotification(QStringLiteral("children"))
            .manualNotification(QStringLiteral("selectedPaths"))
            .manualNotification(QStringLiteral("expandedPaths"))
            .manualNotification(QStringLiteral("selectedAlbums")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLAlbumListController);

// ---- defaults

platform::ValueArray VLAlbumListController::defaultExpandedPathsForArchive(VLArchive*)
{
    return {platform::Value(platform::ValueArray{platform::Value(0)}),
            platform::Value(platform::ValueArray{platform::Value(4)})};
}

platform::ValueArray VLAlbumListController::defaultSelectedPathsForArchive(VLArchive* archive)
{
    VLAlbum* library = archive ? archive->libraryAlbum() : nullptr;
    if (!library || !library->id())
        return {};
    return {platform::Value(platform::ValueArray{platform::Value(0), platform::Value(library->idValue())})};
}

// ---- life

VLAlbumListController::VLAlbumListController(const std::shared_ptr<ZRWindowController>& windowController)
    : VLAlbumListController(QString(), windowController)
{
}

VLAlbumListController::VLAlbumListController(const QString& nibName,
                                             const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(nibName, windowController)
    , m_albumTreeController(std::make_shared<platform::TreeController>())
{
    m_albumTreeController->setChildrenKeyPath(vlalbumlistcontroller::ChildrenKey);
    m_albumTreeController->setLeafKeyPath(QStringLiteral("isLeaf"));
}

VLAlbumListController::~VLAlbumListController()
{
    // The outline and its model go with the view, later: they must not
    // reach this pane, nor the tree the snapshot's objects, meanwhile.
    m_connections.reset();
    if (VLAlbumOutlineView* outline = m_albumListOutlineView.data()) {
        outline->setOutlineDelegate(nullptr);
        outline->setModel(nullptr);
    }
    delete m_treeModel;
    m_albumTreeController->setContent({});
}

QString VLAlbumListController::viewNibName() const
{
    return QStringLiteral("AlbumList");
}

const platform::Class* VLAlbumListController::representedObjectRequiredClass() const
{
    return &VLArchive::staticClass();
}

std::shared_ptr<VLArchive> VLAlbumListController::archive() const
{
    return std::dynamic_pointer_cast<VLArchive>(representedObject().object());
}

void VLAlbumListController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    auto* ui = form<Ui::AlbumList>();
    if (!ui)
        return;
    m_albumListOutlineView = ui->albumListOutlineView;
    m_albumListScrollView = ui->albumListScrollView;
    m_progressScrollView = ui->progressScrollView;
    m_progressDragThumbView = ui->progressDragThumbView;
    m_mainTabView = ui->mainTabView;
    QPalette colours = m_progressScrollView->palette();
    colours.setColor(QPalette::Window, VLAlbumOutlineView::backgroundColor());
    m_progressScrollView->setPalette(colours);

    VLAlbumOutlineView* outline = m_albumListOutlineView.data();
    m_treeModel = new vlalbumlistcontroller::AlbumTreeModel(m_albumTreeController, nullptr);
    outline->setModel(m_treeModel);
    m_treeModel->bindSelectionModel(outline->selectionModel());
    outline->setOutlineDelegate(this);
    // The tree model has taken the view's selection before these run.
    m_connections = std::make_unique<QObject>();
    QObject::connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, m_connections.get(),
                     [this] { outlineViewSelectionDidChange(); });
    QObject::connect(outline, &QTreeView::expanded, m_connections.get(),
                     [this](const QModelIndex& item) { outlineViewItemDidExpand(item); });
    QObject::connect(outline, &QTreeView::collapsed, m_connections.get(),
                     [this](const QModelIndex& item) { outlineViewItemDidCollapse(item); });

    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject.isLoaded"), [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = std::static_pointer_cast<VLAlbumListController>(weakSelf.lock()))
                self->archiveLoadStateDidChange();
        });
}

void VLAlbumListController::setupObservations()
{
    ZRViewController::setupObservations();
    // A snapshot handed over before the view loaded is shown now.
    if (archive())
        archiveLoadStateDidChange();
    else
        showLoadedPage();
}

// ---- the root rows

void VLAlbumListController::setChildren(const platform::ValueArray& children)
{
    willChangeValueForKey(vlalbumlistcontroller::ChildrenKey);
    m_children = children;
    didChangeValueForKey(vlalbumlistcontroller::ChildrenKey);
    m_albumTreeController->setContent(m_children);
}

platform::Value VLAlbumListController::objectInChildrenAtIndex(std::size_t index) const
{
    return index < m_children.size() ? m_children[index] : platform::Value();
}

void VLAlbumListController::insertObjectInChildrenAtIndex(const platform::Value& object, std::size_t index)
{
    platform::ValueArray children = m_children;
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(std::min(index, children.size())), object);
    setChildren(children);
}

void VLAlbumListController::removeObjectFromChildrenAtIndex(std::size_t index)
{
    if (index >= m_children.size())
        return;
    platform::ValueArray children = m_children;
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
    setChildren(children);
}

void VLAlbumListController::replaceObjectInChildrenAtIndexWithObject(std::size_t index, const platform::Value& object)
{
    if (index >= m_children.size())
        return;
    platform::ValueArray children = m_children;
    children[index] = object;
    setChildren(children);
}

void VLAlbumListController::addChildren(const platform::Value& object)
{
    insertObjectInChildrenAtIndex(object, m_children.size());
}

void VLAlbumListController::refreshChildren()
{
    m_refreshingChildren = true;
    platform::ValueArray groups;
    const std::shared_ptr<VLArchive> shown = archive();
    if (shown && shown->isLoaded()) {
        if (const auto all = shown->albumGroups()) {
            for (VLAlbumGroup* group : *all) {
                if (group && !group->childAlbums().empty())
                    groups.push_back(platform::Value::fromObject(group));
            }
        }
    }
    setChildren(groups);
    m_refreshingChildren = false;
}

platform::Value VLAlbumListController::rootValue() const
{
    return platform::Value::fromObject(const_cast<VLAlbumListController*>(this));
}

platform::Value VLAlbumListController::objectForItem(const QModelIndex& item) const
{
    if (!item.isValid() || !m_treeModel || item.model() != m_treeModel)
        return {};
    return m_treeModel->nodeForIndex(item)->representedObject();
}

// ---- following the snapshot

void VLAlbumListController::archiveLoadStateDidChange()
{
    const platform::ValueDictionary state = currentViewState();
    disableViewStateChangeNotifications();
    refreshChildren();
    loadViewState(state);
    setSelectedAlbums(selectedTreeObjects());
    enableViewStateChangeNotifications();
    showLoadedPage();
}

void VLAlbumListController::showLoadedPage()
{
    const std::shared_ptr<VLArchive> shown = archive();
    if (QStackedWidget* pages = m_mainTabView.data())
        pages->setCurrentIndex(shown && shown->isLoaded() ? vlalbumlistcontroller::OutlinePage
                                                          : vlalbumlistcontroller::ProgressPage);
}

// ---- selection

std::vector<VLContainer*> VLAlbumListController::selectedTreeObjects() const
{
    std::vector<VLContainer*> containers;
    for (const platform::Value& object : m_albumTreeController->selectedObjects()) {
        if (VLContainer* container = vlalbumlistcontroller::containerOf(object))
            containers.push_back(container);
    }
    return containers;
}

void VLAlbumListController::setSelectedAlbums(const platform::ValueArray& albums)
{
    std::vector<VLContainer*> containers;
    for (const platform::Value& album : albums) {
        if (VLContainer* container = vlalbumlistcontroller::containerOf(album))
            containers.push_back(container);
    }
    storeSelectedAlbums(std::move(containers));
}

void VLAlbumListController::setSelectedAlbums(const std::vector<VLContainer*>& albums)
{
    std::vector<VLContainer*> containers;
    std::copy_if(albums.begin(), albums.end(), std::back_inserter(containers), [](VLContainer* c) { return c; });
    storeSelectedAlbums(std::move(containers));
}

void VLAlbumListController::storeSelectedAlbums(std::vector<VLContainer*> albums)
{
    if (m_refreshingChildren)
        return;
    if (albums.empty()) {
        const std::shared_ptr<VLArchive> shown = archive();
        if (VLAlbum* library = shown ? shown->libraryAlbum() : nullptr)
            albums.push_back(library);
    }
    willChangeValueForKey(vlalbumlistcontroller::SelectedAlbumsKey);
    m_selectedAlbums = std::move(albums);
    didChangeValueForKey(vlalbumlistcontroller::SelectedAlbumsKey);
    platform::ValueArray objects;
    for (VLContainer* album : m_selectedAlbums)
        objects.push_back(platform::Value::fromObject(album));
    setSelectedObjects(*m_albumTreeController, objects);
    if (!m_restoringState)
        currentViewStateDidChange();
}

std::vector<VLPhoto*> VLAlbumListController::photos() const
{
    if (m_selectedAlbums.size() == 1)
        return m_selectedAlbums.front()->visiblePhotos();
    std::vector<VLPhoto*> photos;
    std::unordered_set<VLPhoto*> seen;
    for (VLContainer* album : m_selectedAlbums) {
        for (VLPhoto* photo : album->visiblePhotos()) {
            if (seen.insert(photo).second)
                photos.push_back(photo);
        }
    }
    return photos;
}

VLAlbumGroup* VLAlbumListController::selectedAlbumGroup() const
{
    VLAlbumGroup* group = nullptr;
    bool first = true;
    for (VLContainer* album : m_selectedAlbums) {
        VLAlbumGroup* root = album->rootAlbumGroup();
        if (first) {
            group = root;
            first = false;
        } else if (root != group) {
            return nullptr;
        }
    }
    return group;
}

// ---- view state

platform::Value VLAlbumListController::selectedPaths() const
{
    return m_selectedPaths ? platform::Value(*m_selectedPaths) : platform::Value();
}

void VLAlbumListController::setSelectedPaths(const platform::Value& paths)
{
    willChangeValueForKey(vlalbumlistcontroller::SelectedPathsKey);
    m_selectedPaths = paths.isArray() ? std::optional<platform::ValueArray>(paths.array()) : std::nullopt;
    didChangeValueForKey(vlalbumlistcontroller::SelectedPathsKey);
}

platform::Value VLAlbumListController::expandedPaths() const
{
    return m_expandedPaths ? platform::Value(*m_expandedPaths) : platform::Value();
}

void VLAlbumListController::setExpandedPaths(const platform::Value& paths)
{
    willChangeValueForKey(vlalbumlistcontroller::ExpandedPathsKey);
    m_expandedPaths = paths.isArray() ? std::optional<platform::ValueArray>(paths.array()) : std::nullopt;
    didChangeValueForKey(vlalbumlistcontroller::ExpandedPathsKey);
}

QStringList VLAlbumListController::viewStatePropertyKeyPaths() const
{
    return {vlalbumlistcontroller::SelectedPathsKey, vlalbumlistcontroller::ExpandedPathsKey};
}

platform::ValueDictionary VLAlbumListController::currentViewState() const
{
    platform::ValueDictionary state = ZRViewController::currentViewState();
    if (const VLAlbumOutlineView* outline = m_albumListOutlineView.data()) {
        const int position = outline->verticalScrollBar()->value();
        if (position != 0)
            state[vlalbumlistcontroller::ScrollPositionKey] = platform::Value(static_cast<double>(position));
    }
    return state;
}

void VLAlbumListController::loadViewState(const platform::ValueDictionary& state)
{
    // A stored state may be old or damaged: values of the wrong kind are
    // left out, as if they had never been stored.
    platform::ValueDictionary checked = state;
    if (const auto found = state.find(viewStatePropertiesKey()); found != state.end()) {
        platform::ValueDictionary properties;
        if (found->second.isDictionary()) {
            for (const auto& [key, value] : found->second.dictionary()) {
                if (key != vlalbumlistcontroller::SelectedPathsKey && key != vlalbumlistcontroller::ExpandedPathsKey)
                    continue;
                if (const auto paths = vlalbumlistcontroller::checkedPaths(value, key))
                    properties.emplace(key, platform::Value(*paths));
            }
        }
        checked[viewStatePropertiesKey()] = platform::Value(std::move(properties));
    }
    ZRViewController::loadViewState(checked);
    restoreOutlineState();
    const auto scroll = state.find(vlalbumlistcontroller::ScrollPositionKey);
    VLAlbumOutlineView* outline = m_albumListOutlineView.data();
    if (scroll != state.end() && outline && scroll->second.isNumber() && std::isfinite(scroll->second.toDouble())) {
        // The scroll range follows the rows only once they are laid out.
        outline->doItemsLayout();
        outline->verticalScrollBar()->setValue(static_cast<int>(std::lround(scroll->second.toDouble())));
    }
}

void VLAlbumListController::saveExpandedPaths()
{
    const std::shared_ptr<VLArchive> shown = archive();
    const VLAlbumOutlineView* outline = m_albumListOutlineView.data();
    if (!shown || !shown->isLoaded() || m_refreshingChildren || !outline)
        return;
    setExpandedPaths(platform::Value(valuePathsForIndexPaths(rootValue(), expandedIndexPaths(*outline),
                                                             vlalbumlistcontroller::IDKey,
                                                             vlalbumlistcontroller::ChildrenKey)));
}

void VLAlbumListController::saveSelectedPaths()
{
    const std::shared_ptr<VLArchive> shown = archive();
    if (!shown || !shown->isLoaded() || m_refreshingChildren)
        return;
    setSelectedPaths(platform::Value(valuePathsForIndexPaths(rootValue(), m_albumTreeController->selectionIndexPaths(),
                                                             vlalbumlistcontroller::IDKey,
                                                             vlalbumlistcontroller::ChildrenKey)));
}

void VLAlbumListController::restoreOutlineState()
{
    m_restoringState = true;
    const std::shared_ptr<VLArchive> shown = archive();
    VLAlbumOutlineView* outline = m_albumListOutlineView.data();
    if (!shown || !shown->isLoaded() || !outline) {
        m_albumTreeController->setSelectionIndexPaths({});
        m_restoringState = false;
        return;
    }
    if (!m_expandedPaths)
        setExpandedPaths(platform::Value(defaultExpandedPathsForArchive(shown.get())));
    std::vector<platform::IndexPath> expanded = indexPathsForValuePaths(
        rootValue(), *m_expandedPaths, vlalbumlistcontroller::IDKey, vlalbumlistcontroller::ChildrenKey);
    const platform::IndexPath firstRow({0});
    if (std::find(expanded.begin(), expanded.end(), firstRow) == expanded.end())
        expanded.push_back(firstRow);
    outline->collapseAllAndExpandIndexPaths(expanded);

    if (!m_selectedPaths)
        setSelectedPaths(platform::Value(defaultSelectedPathsForArchive(shown.get())));
    const std::vector<platform::IndexPath> selected = indexPathsForValuePaths(
        rootValue(), *m_selectedPaths, vlalbumlistcontroller::IDKey, vlalbumlistcontroller::ChildrenKey);
    if (!selected.empty())
        m_albumTreeController->setSelectionIndexPaths(selected);
    m_restoringState = false;
}

// ---- the outline's delegate

void VLAlbumListController::outlineViewSelectionDidChange()
{
    const std::vector<VLContainer*> selected = selectedTreeObjects();
    if (selected == m_selectedAlbums)
        return;
    if (!m_restoringState)
        saveSelectedPaths();
    setSelectedAlbums(selected);
}

bool VLAlbumListController::outlineViewIsGroupItem(const VLAlbumOutlineView&, const QModelIndex& item) const
{
    const platform::Value object = objectForItem(item);
    return object.isObject() && dynamic_cast<VLAlbumGroup*>(object.object().get());
}

void VLAlbumListController::outlineViewWillDisplayCellForTableColumnItem(VLAlbumOutlineView& outline, VLAlbumCell& cell,
                                                                         const QModelIndex& item)
{
    VLContainer* container = outlineViewIsGroupItem(outline, item) ? nullptr
                                                                   : vlalbumlistcontroller::containerOf(objectForItem(item));
    cell.setImage(container ? vlalbumlistcontroller::albumIcon(container->icon()) : QImage());
}

void VLAlbumListController::outlineViewItemDidExpand(const QModelIndex&)
{
    if (!m_restoringState)
        saveExpandedPaths();
}

void VLAlbumListController::outlineViewItemDidCollapse(const QModelIndex&)
{
    if (!m_restoringState)
        saveExpandedPaths();
}

platform::IndexSet VLAlbumListController::outlineViewSelectionIndexesForProposedSelection(
    VLAlbumOutlineView& outline, const platform::IndexSet& proposed)
{
    const QModelIndexList shown = allItems(outline);
    // Containers only; group rows are never selected.
    std::vector<std::size_t> rows;
    std::vector<bool> ofLibraryGroup;
    proposed.forEach([&](std::size_t row) {
        if (row >= static_cast<std::size_t>(shown.size()))
            return false;
        if (VLContainer* container = vlalbumlistcontroller::containerOf(objectForItem(shown.at(static_cast<qsizetype>(row))))) {
            VLAlbumGroup* group = container->rootAlbumGroup();
            rows.push_back(row);
            ofLibraryGroup.push_back(group && group->idValue() == 0);
        }
        return true;
    });
    // Rows of the library group go only with each other.
    platform::IndexSet result;
    const bool allLibrary = std::all_of(ofLibraryGroup.begin(), ofLibraryGroup.end(), [](bool b) { return b; });
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (allLibrary || !ofLibraryGroup[i])
            result.add(rows[i]);
    }
    if (result.empty())
        result = outline.selectedRowIndexes();
    if (result.empty()) {
        const std::shared_ptr<VLArchive> shownArchive = archive();
        VLAlbum* library = shownArchive ? shownArchive->libraryAlbum() : nullptr;
        const auto path = library ? indexPathToObject(*m_albumTreeController, platform::Value::fromObject(library))
                                  : std::nullopt;
        const platform::TreeController::Node* node = path ? m_albumTreeController->nodeAtIndexPath(*path) : nullptr;
        const int row = node && m_treeModel ? outline.rowForItem(m_treeModel->indexForNode(node)) : -1;
        if (row >= 0)
            result = platform::IndexSet(static_cast<std::size_t>(row));
    }
    return result;
}

bool VLAlbumListController::outlineView(VLAlbumOutlineView& outline, const QModelIndexList& items, QMimeData& pasteboard)
{
    if (&outline != m_albumListOutlineView.data() || !m_allowDragging)
        return false;
    QList<QByteArray> albums;
    QList<QByteArray> events;
    bool any = false;
    for (const QModelIndex& item : items) {
        VLContainer* container = vlalbumlistcontroller::containerOf(objectForItem(item));
        if (!container || !container->isCopiableAlbum())
            continue;
        any = true;
        if (auto* event = dynamic_cast<VLEvent*>(container)) {
            const QByteArray data = event->pasteboardPropertyListForType(VLPasteboardReference::eventPasteboardType());
            if (!data.isNull())
                events << data;
        } else if (auto* album = dynamic_cast<VLAlbum*>(container)) {
            const QByteArray data = album->pasteboardPropertyListForType(VLPasteboardReference::albumPasteboardType());
            if (!data.isNull())
                albums << data;
        }
    }
    if (!any)
        return false;
    pasteboard.clear();
    if (!albums.isEmpty())
        platform::Pasteboard::writeItems(pasteboard, VLPasteboardReference::albumPasteboardType(), albums);
    if (!events.isEmpty())
        platform::Pasteboard::writeItems(pasteboard, VLPasteboardReference::eventPasteboardType(), events);
    return true;
}

bool VLAlbumListController::albumOutlineView(const VLAlbumOutlineView&, const QModelIndex& item) const
{
    VLContainer* container = vlalbumlistcontroller::containerOf(objectForItem(item));
    return container && container->isCopiableAlbum();
}

platform::DragOperation VLAlbumListController::outlineViewValidateDropProposedItemProposedChildIndex(
    VLAlbumOutlineView& outline, const platform::DraggingInfo& info, const QModelIndex&, int)
{
    const std::shared_ptr<VLDragDestination> destination = delegate();
    const platform::DragOperation operation =
        destination ? destination->viewControllerValidateDrop(*this, info) : platform::DragOperation::None;
    // Files go to the library, whichever row they were dropped on.
    if (operation != platform::DragOperation::None)
        outline.setDropItem(QModelIndex(), -1);
    return operation;
}

bool VLAlbumListController::outlineViewAcceptDropItemChildIndex(VLAlbumOutlineView&, const platform::DraggingInfo& info,
                                                                const QModelIndex&, int)
{
    const std::shared_ptr<VLDragDestination> destination = delegate();
    if (!destination)
        return false;
    // The library shows its own errors; none is shown here.
    platform::ErrorPtr error;
    return destination->viewControllerAcceptDrop(*this, info, &error);
}

QRect VLAlbumListController::dragThumbRect() const
{
    const std::shared_ptr<VLArchive> shown = archive();
    const VLDragScrollView* frame = shown && shown->isLoaded() ? m_albumListScrollView.data() : m_progressScrollView.data();
    if (!frame || !isViewLoaded())
        return {};
    const QRect thumb = frame->dragRect();
    if (thumb.isNull())
        return {};
    return QRect(frame->mapTo(const_cast<VLAlbumListController*>(this)->view(), thumb.topLeft()), thumb.size());
}

// ---- the form's views

VLDragScrollView* VLAlbumListController::albumListScrollView() const
{
    return m_albumListScrollView.data();
}

VLDragScrollView* VLAlbumListController::progressScrollView() const
{
    return m_progressScrollView.data();
}

QLabel* VLAlbumListController::progressDragThumbView() const
{
    return m_progressDragThumbView.data();
}

QStackedWidget* VLAlbumListController::mainTabView() const
{
    return m_mainTabView.data();
}
