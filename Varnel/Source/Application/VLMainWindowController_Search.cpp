// The main window's search: the search string, key and place, the scope bar
// and the filter predicate handed to the panes and the searcher of all
// libraries.

#include "Varnel/Source/Application/VLMainWindowController.h"

#include "Varnel/Source/Browser/VLSearchPredicate.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLMultiLibrarySearcher.h"
#include "Varnel/Source/Compare/Panes/VLMultiSearchViewController.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLContentViewController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyValueCoding.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QLineEdit>

namespace vlmainwindowcontroller_search {

Q_LOGGING_CATEGORY(lcVLMainWindowSearch, "varnel.application.search")

const QString SearchStringKey = QStringLiteral("searchString");
const QString SearchAllLibrariesKey = QStringLiteral("searchAllLibraries");
const QString LocationGroup = QStringLiteral("searchAllLibraries");
const QString SelectedLibraryItem = QStringLiteral("selectedLibrary");
const QString AllLibrariesItem = QStringLiteral("allLibraries");
const QString IdentifierKey = QStringLiteral("identifier");
const QString LabelKey = QStringLiteral("label");
const QString SelectionModeKey = QStringLiteral("selectionMode");
const QString ItemsKey = QStringLiteral("items");
const QString NameKey = QStringLiteral("name");
const QString NameKeyPathKey = QStringLiteral("nameKeyPath");

QStringList itemIdentifiers(const platform::Value& group)
{
    QStringList identifiers;
    const platform::Value items = group.value(ItemsKey);
    if (!items.isArray())
        return identifiers;
    for (const platform::Value& item : items.array())
        if (item.isDictionary())
            identifiers.append(item.value(IdentifierKey).toString());
    return identifiers;
}

platform::Value itemNamed(const platform::Value& group, const QString& identifier)
{
    const platform::Value items = group.value(ItemsKey);
    if (!items.isArray())
        return platform::Value();
    for (const platform::Value& item : items.array())
        if (item.isDictionary() && item.value(IdentifierKey).toString() == identifier)
            return item;
    return platform::Value();
}

} // namespace vlmainwindowcontroller_search

using namespace vlmainwindowcontroller_search;

// ---- the state

void VLMainWindowController::setSearchString(const QString& searchString)
{
    // Empty text is none: the field's cleared value and a never typed one agree.
    const QString text = searchString.isEmpty() ? QString() : searchString;
    if (text == m_searchString && text.isNull() == m_searchString.isNull())
        return;
    willChangeValueForKey(SearchStringKey);
    m_searchString = text;
    didChangeValueForKey(SearchStringKey);
    if (QLineEdit* field = searchField(); field && field->text() != m_searchString) {
        m_updatingSearchField = true;
        field->setText(m_searchString);
        m_updatingSearchField = false;
    }
    refreshSearchScopeBar();
    refreshFilterPredicate();
    // Text typed while all libraries were chosen (by code) brings their pane.
    const bool showsAllLibraries = std::dynamic_pointer_cast<VLMultiSearchViewController>(m_contentController) != nullptr;
    if (isWindowLoaded() && shouldDoMultiSearch() != showsAllLibraries)
        refreshContent();
}

void VLMainWindowController::setSearchKey(const QString& searchKey)
{
    m_searchKey = searchKey;
    refreshSearchScopeBar();
    refreshFilterPredicate();
}

void VLMainWindowController::setSearchAllLibraries(bool searchAllLibraries)
{
    if (searchAllLibraries == m_searchAllLibraries)
        return;
    willChangeValueForKey(SearchAllLibrariesKey);
    m_searchAllLibraries = searchAllLibraries;
    didChangeValueForKey(SearchAllLibrariesKey);
    if (isWindowLoaded())
        refreshContent();
}

void VLMainWindowController::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    if (predicate == m_filterPredicate || platform::predicatesEqual(predicate, m_filterPredicate))
        return;
    m_filterPredicate = predicate;
    if (m_multiLibrarySearcher && (shouldDoMultiSearch() || !predicate))
        m_multiLibrarySearcher->setFilterPredicate(predicate);
    if (m_contentController)
        m_contentController->setFilterPredicate(predicate);
    if (!predicate)
        setSearchAllLibraries(false);
}

platform::PredicatePtr VLMainWindowController::calculateNewFilterPredicate()
{
    if (m_searchString.isEmpty())
        return nullptr;
    // The text is bound as each format's argument, never put into a format.
    return VLSearchFilterPredicate(m_searchString, m_searchKey, searchScopeBarGroups(), allowedSearchKeys());
}

void VLMainWindowController::refreshFilterPredicate()
{
    if (!m_searchString.isEmpty())
        prefetchSearchedValues();
    setFilterPredicate(calculateNewFilterPredicate());
}

void VLMainWindowController::prefetchSearchedValues()
{
    // The key "all" reads every photo's keywords: faulted one photo at a
    // time, the first search of a large library would wait seconds for them.
    const auto library = std::dynamic_pointer_cast<VLLibrary>(selectedListItem());
    if (!library || shouldDoMultiSearch())
        return;
    const std::shared_ptr<VLArchive> archive = library->displayArchive();
    if (!archive || !archive->isLoaded())
        return;
    const std::shared_ptr<platform::ManagedObjectContext> context = archive->managedObjectContext();
    if (!context || context == m_prefetchedSearchContext.lock())
        return;
    m_prefetchedSearchContext = context;
    if (!archive->cacheObjectsForEntityNamePrefetching(QStringLiteral("VLPhoto"), {QStringLiteral("keywords")}))
        qCInfo(lcVLMainWindowSearch) << "the keywords of" << library->name()
                                     << "could not be read at once; the search reads them photo by photo";
}

// ---- the groups

QString VLMainWindowController::searchScopeBarGroupsPath() const
{
    const auto bundle = platform::Bundle::main();
    return bundle ? bundle->pathForResource(VLSearchScopeBarGroupsResource, QStringLiteral("plist")) : QString();
}

const platform::ValueArray& VLMainWindowController::searchScopeBarGroups()
{
    if (!m_searchScopeBarGroupsRead) {
        m_searchScopeBarGroupsRead = true;
        const QString path = searchScopeBarGroupsPath();
        if (path.isEmpty())
            qCWarning(lcVLMainWindowSearch) << "the resource" << VLSearchScopeBarGroupsResource
                                            << "is missing: the scope bar is empty";
        else
            m_searchScopeBarGroups = VLReadSearchScopeBarGroups(path);
    }
    return m_searchScopeBarGroups;
}

platform::ValueArray VLMainWindowController::currentScopeBarGroupsDicts()
{
    const platform::ValueArray& groups = searchScopeBarGroups();
    if (m_contentController && m_contentController->canMultiSearch())
        return groups;
    platform::ValueArray current;
    for (const platform::Value& group : groups)
        if (group.value(IdentifierKey).toString() != LocationGroup)
            current.push_back(group);
    return current;
}

platform::Value VLMainWindowController::groupDictAtIndex(int index)
{
    const platform::ValueArray groups = currentScopeBarGroupsDicts();
    return index >= 0 && index < static_cast<int>(groups.size()) ? groups[index] : platform::Value();
}

platform::Value VLMainWindowController::groupDictForIdentifier(const QString& identifier)
{
    return VLSearchScopeBarGroup(currentScopeBarGroupsDicts(), identifier);
}

QStringList VLMainWindowController::allowedSearchKeys()
{
    const QStringList keys = itemIdentifiers(VLSearchScopeBarGroup(searchScopeBarGroups(), VLSearchKeyGroupIdentifier));
    return m_contentController ? m_contentController->allowedSearchKeys(keys) : keys;
}

// ---- the scope bar

platform::ScopeBar* VLMainWindowController::scopeBar()
{
    if (auto* bar = dynamic_cast<platform::ScopeBar*>(m_searchScopeBar.data()))
        return bar;
    searchScopeBarGroups();
    QWidget* content = contentView();
    auto* bar = new platform::ScopeBar(content);
    bar->setObjectName(QStringLiteral("searchScopeBar"));
    bar->resize(content ? content->width() : 0, 0);
    bar->setDelegate(this);
    bar->sizeToFit();
    m_scopeBarShownContents = scopeBarContents();
    setSearchScopeBar(bar);
    return bar;
}

void VLMainWindowController::setSearchScopeBar(QWidget* scopeBar)
{
    if (m_searchScopeBar && m_searchScopeBar != scopeBar) {
        m_searchScopeBar->hide();
        if (auto* old = dynamic_cast<platform::ScopeBar*>(m_searchScopeBar.data()); old && old->delegate() == this)
            old->setDelegate(nullptr);
    }
    m_searchScopeBar = scopeBar;
    if (scopeBar) {
        scopeBar->hide();
        if (QWidget* content = contentView())
            scopeBar->setParent(content);
    }
    retileViews();
}

QStringList VLMainWindowController::scopeBarContents()
{
    // Per group its identifier, label, mode, items and titles.
    QStringList contents;
    const platform::ValueArray groups = currentScopeBarGroupsDicts();
    for (int group = 0; group < static_cast<int>(groups.size()); ++group) {
        QStringList items;
        for (const QString& identifier : scopeBarItems(group))
            items.append(identifier + QLatin1Char('=') + scopeBarTitle(identifier, group));
        contents.append(QStringList{groups[group].value(IdentifierKey).toString(),
                                    groups[group].value(LabelKey).toString(),
                                    QString::number(groups[group].value(SelectionModeKey).toInt()),
                                    items.join(QLatin1Char('\n'))}
                            .join(QLatin1Char('\t')));
    }
    return contents;
}

void VLMainWindowController::refreshSearchScopeBar()
{
    // Made when it first shows: text over a pane that can search.
    const bool shows = !m_searchString.isEmpty() && m_contentController && m_contentController->canSearch();
    if (shows && !m_searchScopeBar && isWindowLoaded())
        scopeBar();
    retileViews();

    auto* bar = dynamic_cast<platform::ScopeBar*>(m_searchScopeBar.data());
    if (!bar || bar->delegate() != this)
        return;
    // Reloaded only when its groups, items or titles changed (another pane,
    // another library).
    const QStringList contents = scopeBarContents();
    if (contents != m_scopeBarShownContents) {
        m_scopeBarShownContents = contents;
        bar->reloadData();
        bar->sizeToFit();
        retileViews();
    }
    const platform::ValueArray groups = currentScopeBarGroupsDicts();
    for (int group = 0; group < static_cast<int>(groups.size()); ++group) {
        const QString identifier = groups[group].value(IdentifierKey).toString();
        const QString wanted = identifier == LocationGroup
                                   ? (m_searchAllLibraries ? AllLibrariesItem : SelectedLibraryItem)
                                   : identifier == VLSearchKeyGroupIdentifier ? m_searchKey : QString();
        if (!wanted.isEmpty() && !bar->isItemSelected(wanted, group))
            bar->setSelected(true, wanted, group);
    }
}

int VLMainWindowController::scopeBarNumberOfGroups(platform::ScopeBar&)
{
    return static_cast<int>(currentScopeBarGroupsDicts().size());
}

QStringList VLMainWindowController::scopeBarItemIdentifiersForGroup(platform::ScopeBar&, int group)
{
    return scopeBarItems(group);
}

QStringList VLMainWindowController::scopeBarItems(int group)
{
    const platform::Value dict = groupDictAtIndex(group);
    if (dict.value(IdentifierKey).toString() == VLSearchKeyGroupIdentifier && m_contentController)
        return allowedSearchKeys();
    return itemIdentifiers(dict);
}

QString VLMainWindowController::scopeBarTitleOfItem(platform::ScopeBar&, const QString& identifier, int group)
{
    return scopeBarTitle(identifier, group);
}

QString VLMainWindowController::scopeBarTitle(const QString& identifier, int group)
{
    const platform::Value item = itemNamed(groupDictAtIndex(group), identifier);
    const platform::Value keyPath = item.value(NameKeyPathKey);
    if (keyPath.isString()) {
        const platform::Value represented = m_contentController ? m_contentController->representedObject()
                                                                : platform::Value();
        return platform::valueForKeyPath(represented, keyPath.toString()).toString();
    }
    return item.value(NameKey).toString();
}

QString VLMainWindowController::scopeBarLabelOfGroup(platform::ScopeBar&, int group)
{
    return groupDictAtIndex(group).value(LabelKey).toString();
}

platform::ScopeBarSelectionMode VLMainWindowController::scopeBarSelectionModeOfGroup(platform::ScopeBar&, int group)
{
    return groupDictAtIndex(group).value(SelectionModeKey).toInt() == 1 ? platform::ScopeBarSelectionMode::Several
                                                                         : platform::ScopeBarSelectionMode::One;
}

QStringList VLMainWindowController::scopeBarInitiallySelectedItemsOfGroup(platform::ScopeBar&, int group)
{
    const QString identifier = groupDictAtIndex(group).value(IdentifierKey).toString();
    if (identifier == LocationGroup)
        return {m_searchAllLibraries ? AllLibrariesItem : SelectedLibraryItem};
    if (identifier == VLSearchKeyGroupIdentifier)
        return {m_searchKey};
    return {};
}

void VLMainWindowController::scopeBarSelectedStateChanged(platform::ScopeBar&, bool, const QString& identifier,
                                                          int group)
{
    if (m_contentController && m_contentController->canMultiSearch()
        && groupDictAtIndex(group).value(IdentifierKey).toString() == LocationGroup)
        setSearchAllLibraries(identifier == AllLibrariesItem);
    else
        setSearchKey(identifier);
}

// ---- the search field

void VLMainWindowController::setupSearchField()
{
    QLineEdit* field = searchField();
    if (!field)
        return;
    field->setText(m_searchString);
    QObject::connect(field, &QLineEdit::textChanged, m_watcher.get(), [this](const QString& text) {
        if (!m_updatingSearchField)
            setSearchString(text);
    });
}

void VLMainWindowController::tearDownSearch()
{
    if (auto* bar = dynamic_cast<platform::ScopeBar*>(m_searchScopeBar.data()); bar && bar->delegate() == this)
        bar->setDelegate(nullptr);
    if (QLineEdit* field = searchField())
        QObject::disconnect(field, nullptr, m_watcher.get(), nullptr);
}
