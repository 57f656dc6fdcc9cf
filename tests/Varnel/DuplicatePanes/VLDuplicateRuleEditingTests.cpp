// Editing duplicate rules through the panes, offscreen: the criteria editor,
// the action-entry editor, the rule list pane with its sheet and drags.
//
// What is checked: the rows show a stored rule as it will be applied (each
// criterion's operator and value, each entry's class and scope); the user's
// row changes rewrite the rule once each and change only what was touched;
// rebuilding writes nothing; the list commands and drags give the orders the
// list pane promises; foreign drag data is refused; and a rule edited through
// the sheet, saved by the find-duplicates item and read back from the
// settings equals what the editors showed.
//
// Rule lists come from the settings (ruleListFromUserDefaults()); library
// values name catalogued fixture libraries.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Duplicates/Panes/VLRuleActionsEditor.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateRuleEditor.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateRuleEditorWindowController.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateRuleListController.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ArrayController.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/PopUpButton.h"
#include "Platform/UI/RuleEditor.h"
#include "Platform/UI/TableRowDragging.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>

using namespace std::chrono_literals;

namespace ruleeditingtest {

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

const QString DomainName = QStringLiteral("com.quillfen.VarnelRuleEditingTest");

const platform::Class& actionClassNamed(const QString& name)
{
    const platform::Class* found = platform::Class::named(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return *found;
}

std::shared_ptr<VLDuplicateCriterion> criterion(const QString& identifier, const Value& operatorNumber = Value(),
                                                const Value& userValue = Value())
{
    ValueDictionary stored{{QStringLiteral("identifier"), Value(identifier)}};
    if (operatorNumber.hasValue())
        stored[QStringLiteral("operator")] = operatorNumber;
    if (userValue.hasValue())
        stored[QStringLiteral("userValue")] = userValue;
    auto made = VLDuplicateCriterion::criterionWithSpecDictionary(stored);
    EXPECT_TRUE(made) << identifier.toStdString();
    return made;
}

std::shared_ptr<VLDuplicateRule> rule(const QString& name, VLDuplicateRule::CriterionList criteria,
                                      const std::vector<std::pair<QString, int>>& actionEntries)
{
    auto made = std::make_shared<VLDuplicateRule>();
    made->setName(name);
    made->setDuplicateCriteria(criteria);
    VLDuplicateRule::SpecList list;
    for (const auto& [className, scope] : actionEntries)
        list.push_back(VLActionSpec::specWithClass(&actionClassNamed(className), scope));
    made->setActionSpecs(list);
    return made;
}

// The stored forms of the rule's criteria, in order.
ValueArray storedCriteria(const VLDuplicateRule& held)
{
    ValueArray stored;
    for (const auto& each : held.duplicateCriteria())
        stored.push_back(Value(each->specDictionary()));
    return stored;
}

QStringList ruleNames(const VLDuplicateRuleList& list)
{
    QStringList names;
    for (const auto& each : list.duplicateRules())
        names.push_back(each->name());
    return names;
}

// Counts the change notifications of one rule while it lives.
class ChangeCounter
{
public:
    explicit ChangeCounter(const std::shared_ptr<VLDuplicateRule>& observed)
        : m_token(platform::NotificationCenter::defaultCenter()->addObserver(
              VLDuplicateRuleDidChangeNotification, observed.get(), nullptr,
              [this](const platform::Notification&) { ++m_count; }))
    {
    }
    int take() { return std::exchange(m_count, 0); }

private:
    int m_count = 0;
    std::shared_ptr<platform::NotificationObserverToken> m_token;
};

// What each row of a rule editor shows: the texts of its pop-ups, "" for a
// pop-up with nothing selected.
std::vector<QStringList> shownRows(platform::RuleEditor& editor)
{
    std::vector<QStringList> rows;
    for (std::size_t row = 0; row < editor.numberOfRows(); ++row) {
        QStringList texts;
        for (std::size_t level = 0; level < editor.numberOfPopUpButtons(row); ++level) {
            platform::PopUpButton* popUp = editor.popUpButton(row, level);
            texts.push_back(popUp->currentIndex() < 0 ? QString() : popUp->currentText());
        }
        rows.push_back(texts);
    }
    return rows;
}

QStringList popUpTitles(platform::PopUpButton* popUp)
{
    QStringList titles;
    for (int index = 0; index < popUp->count(); ++index)
        titles.push_back(popUp->itemText(index));
    return titles;
}

// Chooses the entry with the keyboard, as a person stepping through the
// pop-up does: each step is a choice of its own.
void chooseWithKeys(platform::RuleEditor& editor, std::size_t row, std::size_t level, int index)
{
    for (int step = 0; step < 32; ++step) {
        platform::PopUpButton* popUp = editor.popUpButton(row, level);
        ASSERT_NE(popUp, nullptr);
        if (popUp->currentIndex() == index)
            return;
        QTest::keyClick(popUp, popUp->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
    FAIL() << "the pop-up never reached entry " << index;
}

void click(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Sends a drag of `data` over the viewport at `position` and drops it there,
// as the window system does; whether the drop was accepted.
bool dragAndDrop(QWidget* viewport, const QMimeData& data, const QPoint& position)
{
    QDragEnterEvent enter(position, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(position, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(position), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

class RuleEditingTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        m_userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        ReaderTest::SetUp();
        platform::UserDefaults::setStandardUserDefaultsDomain(DomainName);
        m_manager = std::make_shared<VLLibraryManager>();
        m_manager->setAutosave(false);
        m_alpha = catalogued(QStringLiteral("Alpha"));
        m_beta = catalogued(QStringLiteral("Beta"));
        m_look = std::make_unique<testsupport::ScreenshotLook>();
        m_window = new QWidget;
        m_window->resize(460, 300);
        auto* layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(12, 12, 12, 12);
        m_windowController = std::make_shared<ZRWindowController>(m_window);
    }

    void TearDown() override
    {
        m_panes.clear();
        m_windowController.reset();
        pump();
        m_look.reset();
        m_manager.reset();
        ReaderTest::TearDown();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
        m_userFolders.reset();
    }

    std::shared_ptr<VLLibrary> catalogued(const QString& name)
    {
        fixtures::LibraryDescription description = fixtures::sampleVersion9Library();
        description.name = name;
        const QString folder = m_folder.filePath(QStringLiteral("Libraries"));
        QDir().mkpath(folder);
        const QString path = fixtures::LibraryBuilder::build(description, folder).path;
        platform::ErrorPtr error;
        auto library = m_manager->libraryWithPath(path, true, false, &error);
        EXPECT_EQ(error, nullptr);
        EXPECT_TRUE(library);
        return library;
    }

    // Stores the rules as the find-duplicates item does and reads them back
    // as it does when it is made.
    std::shared_ptr<VLDuplicateRuleList> storedList(const VLDuplicateRuleList::RuleList& rules)
    {
        VLDuplicateRuleList list;
        list.setName(QStringLiteral("Find Duplicates"));
        list.setDuplicateRules(rules);
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setObject(Value(list.infoDictionary()), VLFindDuplicatesRuleListDefaultsKey);
        return VLDuplicateRuleList::ruleListFromUserDefaults(*defaults);
    }

    // Places the pane's view in the test window and shows it.
    template <class Pane>
    std::shared_ptr<Pane> show(std::shared_ptr<Pane> pane, const QString& key)
    {
        m_windowController->addSubcontroller(pane, key);
        m_window->layout()->addWidget(pane->view());
        m_window->show();
        m_panes.push_back(pane);
        return pane;
    }

    std::shared_ptr<VLDuplicateRuleEditor> criteriaEditor(const std::shared_ptr<VLDuplicateRule>& held,
                                                          VLDuplicateRuleEditor::LibraryList libraries)
    {
        auto pane = std::make_shared<VLDuplicateRuleEditor>(m_windowController);
        pane->setLibraries(libraries);
        pane->setRepresentedObject(Value(held));
        return show(pane, QStringLiteral("ruleEditor"));
    }

    std::shared_ptr<VLDuplicateRuleListController> listPane(const std::shared_ptr<VLDuplicateRuleList>& list)
    {
        auto pane = std::make_shared<VLDuplicateRuleListController>(m_windowController);
        pane->setRepresentedObject(Value(list));
        pane->setLibraries(m_manager->libraries());
        return show(pane, QStringLiteral("ruleList"));
    }

    QString libraryName(const std::shared_ptr<VLLibrary>& library) const { return library->name(); }

    std::unique_ptr<fixtures::ScopedUserFolders> m_userFolders;
    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<VLLibrary> m_alpha;
    std::shared_ptr<VLLibrary> m_beta;
    std::unique_ptr<testsupport::ScreenshotLook> m_look;
    QWidget* m_window = nullptr;
    std::shared_ptr<ZRWindowController> m_windowController;
    std::vector<std::shared_ptr<ZRViewController>> m_panes;
};

// ---- the criteria editor

TEST_F(RuleEditingTest, criteriaEditorShowsAndWritesTheRule)
{
    const auto rows = [](VLDuplicateRuleEditor& pane) { return shownRows(*pane.ruleEditor()); };
    const auto prototypeForms = [] {
        ValueArray forms;
        for (const auto& prototype : VLDuplicateCriterion::criterionPrototypes())
            forms.push_back(Value(prototype->specDictionary()));
        return forms;
    };
    const ValueArray prototypesBefore = prototypeForms();
    const struct
    {
        const char* name;
        std::function<void()> check;
    } cases[] = {
        {"three criteria show in order with their operators and values; rebuilding writes nothing",
         [&] {
             auto held = rule(QStringLiteral("Keep main"),
                              {criterion(QStringLiteral("belongsToLibrary"), Value(0), Value(m_beta->GUID())),
                               criterion(QStringLiteral("ratingAtLeast"), Value(0), Value(3)),
                               criterion(QStringLiteral("fileSize"), Value(1))},
                              {{QStringLiteral("VLTrashAction"), 1}});
             ChangeCounter changes(held);
             const VLDuplicateRule::CriterionList before = held->duplicateCriteria();
             auto pane = criteriaEditor(held, m_manager->libraries());
             const std::vector<QStringList> expected{
                 {QStringLiteral("Library"), QStringLiteral("is"), libraryName(m_beta)},
                 {QStringLiteral("Rating"), QStringLiteral("is at least"), held->duplicateCriteria()[1]->localizedUserValue()},
                 {QStringLiteral("File size"), QStringLiteral("is largest")}};
             EXPECT_EQ(rows(*pane), expected);
             EXPECT_FALSE(expected[1][2].isEmpty()) << "the rating's value has a name";
             pane->setRepresentedObject(Value(held));
             pane->refreshRuleEditorFromRule(held);
             EXPECT_EQ(rows(*pane), expected);
             EXPECT_EQ(changes.take(), 0);
             EXPECT_EQ(held->duplicateCriteria(), before) << "the rule keeps its own criteria";
         }},
        {"choosing another criterion replaces that row's criterion alone, once",
         [&] {
             auto held = rule(QStringLiteral("Keep main"),
                              {criterion(QStringLiteral("belongsToLibrary"), Value(1), Value(m_alpha->GUID())),
                               criterion(QStringLiteral("ratingAtLeast"), Value(1), Value(2)),
                               criterion(QStringLiteral("date"), Value(0))},
                              {});
             const ValueArray before = storedCriteria(*held);
             auto pane = criteriaEditor(held, m_manager->libraries());
             ChangeCounter changes(held);
             // "Rating" (at least) is the fourth prototype; one step down is "Photo" (edited).
             chooseWithKeys(*pane->ruleEditor(), 1, 0, 4);
             EXPECT_EQ(changes.take(), 1);
             const ValueArray after = storedCriteria(*held);
             ASSERT_EQ(after.size(), 3u);
             EXPECT_EQ(after[0], before[0]);
             EXPECT_EQ(after[2], before[2]);
             EXPECT_EQ(after[1], Value(ValueDictionary{{QStringLiteral("identifier"), Value(QStringLiteral("isEdited"))},
                                                       {QStringLiteral("operator"), Value(0)}}));
             EXPECT_EQ(rows(*pane)[1], (QStringList{QStringLiteral("Photo"), QStringLiteral("is edited")}));
             const auto prototype = VLDuplicateCriterion::criterionPrototypeWithIdentifier(QStringLiteral("isEdited"));
             EXPECT_NE(held->duplicateCriteria()[1], prototype) << "a copy, never the prototype";
         }},
        {"adding and removing rows rewrite the criteria once each, at that row's place",
         [&] {
             auto held = rule(QStringLiteral("Two"),
                              {criterion(QStringLiteral("date"), Value(1)), criterion(QStringLiteral("rating"), Value(1))},
                              {});
             const ValueArray before = storedCriteria(*held);
             auto pane = criteriaEditor(held, m_manager->libraries());
             ChangeCounter changes(held);
             click(pane->ruleEditor()->addButton(0));
             EXPECT_EQ(changes.take(), 1);
             const ValueArray added = storedCriteria(*held);
             ASSERT_EQ(added.size(), 3u);
             EXPECT_EQ(added[0], before[0]);
             EXPECT_EQ(added[1].value(QStringLiteral("identifier")), Value(QStringLiteral("fileSize")))
                 << "a new row holds the first prototype";
             EXPECT_EQ(added[2], before[1]);
             click(pane->ruleEditor()->removeButton(1));
             EXPECT_EQ(changes.take(), 1);
             EXPECT_EQ(storedCriteria(*held), before);
             click(pane->ruleEditor()->removeButton(0));
             click(pane->ruleEditor()->removeButton(0));
             EXPECT_EQ(changes.take(), 2);
             EXPECT_TRUE(held->duplicateCriteria().empty());
             EXPECT_NE(pane->ruleEditor()->emptyAddButton(), nullptr) << "an empty editor can still add a row";
         }},
        {"a criterion without operators has one item and is saved with neither operator nor value",
         [&] {
             auto held = rule(QStringLiteral("Any"), {criterion(QStringLiteral("date"), Value(0))}, {});
             auto pane = criteriaEditor(held, m_manager->libraries());
             chooseWithKeys(*pane->ruleEditor(), 0, 0, 6);
             EXPECT_EQ(rows(*pane), (std::vector<QStringList>{{QStringLiteral("Any one photo")}}));
             EXPECT_EQ(pane->ruleEditor()->criteriaForRow(0).size(), 1u);
             ASSERT_EQ(held->duplicateCriteria().size(), 1u);
             const auto chosen = held->duplicateCriteria()[0];
             EXPECT_EQ(chosen->identifier(), QStringLiteral("random"));
             EXPECT_FALSE(chosen->operatorNumber().hasValue());
             EXPECT_FALSE(chosen->userValue().hasValue());
         }},
        {"a stored value no longer offered shows no value and, once the rows change, is written without one",
         [&] {
             auto held = rule(QStringLiteral("Gone"),
                              {criterion(QStringLiteral("belongsToLibrary"), Value(0),
                                         Value(QStringLiteral("00000000-0000-0000-0000-000000000000"))),
                               criterion(QStringLiteral("date"), Value(0))},
                              {});
             auto pane = criteriaEditor(held, m_manager->libraries());
             EXPECT_EQ(rows(*pane)[0], (QStringList{QStringLiteral("Library"), QStringLiteral("is"), QString()}))
                 << "the value pop-up offers the libraries, none chosen";
             EXPECT_EQ(pane->ruleEditor()->criteriaForRow(0).size(), 2u);
             chooseWithKeys(*pane->ruleEditor(), 1, 1, 1);
             EXPECT_FALSE(held->duplicateCriteria()[0]->userValue().hasValue());
             EXPECT_EQ(held->duplicateCriteria()[0]->operatorNumber(), Value(0));
         }},
        {"new libraries reload the value lists without writing back",
         [&] {
             auto held = rule(QStringLiteral("Main"),
                              {criterion(QStringLiteral("belongsToLibrary"), Value(0), Value(m_alpha->GUID()))}, {});
             auto pane = criteriaEditor(held, {m_alpha});
             EXPECT_EQ(popUpTitles(pane->ruleEditor()->popUpButton(0, 2)), QStringList{libraryName(m_alpha)});
             ChangeCounter changes(held);
             pane->setLibraries(m_manager->libraries());
             EXPECT_EQ(popUpTitles(pane->ruleEditor()->popUpButton(0, 2)),
                       (QStringList{libraryName(m_alpha), libraryName(m_beta)}));
             EXPECT_EQ(rows(*pane)[0][2], libraryName(m_alpha));
             EXPECT_EQ(changes.take(), 0);
             chooseWithKeys(*pane->ruleEditor(), 0, 2, 1);
             EXPECT_EQ(held->duplicateCriteria()[0]->userValue(), Value(m_beta->GUID()));
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        each.check();
        EXPECT_EQ(prototypeForms(), prototypesBefore) << "the prototypes are never changed";
        for (const auto& pane : m_panes) {
            m_windowController->removeSubcontrollerForKey(pane->keyInSupercontroller());
            delete pane->view();
        }
        m_panes.clear();
        pump();
    }
}

// ---- the action-entry editor

TEST_F(RuleEditingTest, actionEditorShowsAndWritesTheEntries)
{
    auto held = rule(QStringLiteral("Trash others"), {criterion(QStringLiteral("date"), Value(0))},
                     {{QStringLiteral("VLTrashAction"), 0}, {QStringLiteral("VLFlagAction"), 2}});
    auto pane = std::make_shared<VLRuleActionsEditor>(m_windowController);
    pane->setRepresentedObject(Value(held));
    show(pane, QStringLiteral("actionsEditor"));
    platform::RuleEditor& editor = *pane->ruleEditor();
    const QString trash = VLDuplicateAction::localizedName(actionClassNamed(QStringLiteral("VLTrashAction")));
    const QString flag = VLDuplicateAction::localizedName(actionClassNamed(QStringLiteral("VLFlagAction")));
    EXPECT_EQ(shownRows(editor), (std::vector<QStringList>{{trash, VLActionSpec::localizedNameForActionScope(0)},
                                                            {flag, VLActionSpec::localizedNameForActionScope(2)}}));
    EXPECT_EQ(editor.popUpButton(0, 0)->count(), int(VLDuplicateAction::registeredActionClasses().size()));

    ChangeCounter changes(held);
    pane->setRepresentedObject(Value(held));
    EXPECT_EQ(changes.take(), 0) << "rebuilding writes nothing";

    // The first entry's scope from 0 to 1: the whole list, once.
    const auto kept = held->actionSpecs()[1];
    chooseWithKeys(editor, 0, 1, 1);
    EXPECT_EQ(changes.take(), 1);
    ASSERT_EQ(held->countOfActionSpecs(), 2u);
    EXPECT_EQ(held->actionSpecs()[0]->actionClass(), &actionClassNamed(QStringLiteral("VLTrashAction")));
    EXPECT_EQ(held->actionSpecs()[0]->actionScope(), 1);
    EXPECT_EQ(held->actionSpecs()[1]->actionClass(), kept->actionClass());
    EXPECT_EQ(held->actionSpecs()[1]->actionScope(), 2);

    // A rule without entries shows an empty editor, which can add the first.
    auto bare = rule(QStringLiteral("Nothing"), {}, {});
    pane->setRepresentedObject(Value(bare));
    EXPECT_EQ(editor.numberOfRows(), 0u);
    ChangeCounter bareChanges(bare);
    click(editor.emptyAddButton());
    EXPECT_EQ(bareChanges.take(), 1);
    ASSERT_EQ(bare->countOfActionSpecs(), 1u);
    EXPECT_EQ(bare->actionSpecs()[0]->actionClass(), VLDuplicateAction::registeredActionClasses().front());
    EXPECT_EQ(bare->actionSpecs()[0]->actionScope(), 0);
}

// ---- the rule list pane

class RuleListTest : public RuleEditingTest
{
protected:
    std::shared_ptr<VLDuplicateRuleList> fiveRules()
    {
        VLDuplicateRuleList::RuleList rules;
        for (int index = 0; index < 5; ++index)
            rules.push_back(rule(QStringLiteral("R%1").arg(index), {criterion(QStringLiteral("date"), Value(index % 2))},
                                 {{QStringLiteral("VLTrashAction"), 1}}));
        return storedList(rules);
    }

    QPoint pointInRow(QTableView* table, int row, double fraction)
    {
        const QRect rect = table->visualRect(table->model()->index(row, 1));
        return QPoint(rect.center().x(), rect.top() + int(rect.height() * fraction));
    }
};

TEST_F(RuleListTest, commandsCreateDuplicateAndDelete)
{
    auto list = storedList({rule(QStringLiteral("Keep oldest"), {criterion(QStringLiteral("date"), Value(0))},
                                 {{QStringLiteral("VLTrashAction"), 1}}),
                            rule(QStringLiteral("Keep largest"), {criterion(QStringLiteral("fileSize"), Value(1))},
                                 {{QStringLiteral("VLFlagAction"), 1}})});
    auto pane = listPane(list);
    QTableView* table = pane->duplicateListTableView();
    ASSERT_NE(table, nullptr);
    const auto selectRow = [&](int row) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 1)).center());
    };

    const struct
    {
        const char* name;
        std::function<void()> check;
    } cases[] = {
        {"without a selection edit, duplicate and delete change nothing",
         [&] {
             pane->duplicateRulesArrayController().setSelectionIndexes({});
             EXPECT_FALSE(pane->editRuleButton()->isEnabled());
             platform::ModalTestHook hook;
             hook.enqueue(platform::ModalAnswer::button(QStringLiteral("Delete")));
             pane->editRule(Value());
             pane->duplicateRule(Value());
             pane->deleteRule(Value());
             platform::runMainLoopUntil([&] { return !hook.records().empty() && hook.records()[0].returnCode; }, 5s);
             EXPECT_EQ(ruleNames(*list), (QStringList{QStringLiteral("Keep oldest"), QStringLiteral("Keep largest")}));
             EXPECT_EQ(platform::Application::shared().attachedSheet(m_window), nullptr);
         }},
        {"duplicating Keep oldest adds Keep oldest copy at the end, selected",
         [&] {
             selectRow(0);
             ASSERT_EQ(pane->selectedDuplicateRule(), list->duplicateRules()[0]);
             click(pane->duplicateRuleButton());
             const auto rules = list->duplicateRules();
             ASSERT_EQ(rules.size(), 3u);
             EXPECT_EQ(rules[2]->name(), QStringLiteral("Keep oldest copy"));
             EXPECT_NE(rules[2], rules[0]);
             EXPECT_EQ(storedCriteria(*rules[2]), storedCriteria(*rules[0]));
             EXPECT_NE(rules[2]->duplicateCriteria()[0], rules[0]->duplicateCriteria()[0]) << "no shared criterion";
             EXPECT_EQ(pane->selectedDuplicateRule(), rules[2]);
             EXPECT_EQ(pane->duplicateRulesArrayController().selectedObjects().size(), 1u);
         }},
        {"delete asks first; Cancel keeps the rule, Delete removes it",
         [&] {
             selectRow(2);
             platform::ModalTestHook hook;
             hook.enqueue(platform::ModalAnswer::button(QStringLiteral("Cancel")));
             click(pane->deleteRuleButton());
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty() && hook.records()[0].returnCode; }, 5s));
             const platform::ModalRecord asked = hook.records()[0];
             EXPECT_TRUE(asked.isSheet);
             EXPECT_EQ(asked.messageText, QStringLiteral("Delete Rule"));
             EXPECT_EQ(asked.informativeText,
                       QStringLiteral("Are you sure you want to delete the rule \u201CKeep oldest copy\u201D? This action "
                                      "cannot be undone."));
             EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
             EXPECT_EQ(asked.returnCode, 1001);
             EXPECT_EQ(list->countOfDuplicateRules(), 3u);
             hook.enqueue(platform::ModalAnswer::button(QStringLiteral("Delete")));
             click(pane->deleteRuleButton());
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return hook.records().size() == 2 && hook.records()[1].returnCode; }, 5s));
             EXPECT_EQ(hook.records()[1].returnCode, 1000);
             EXPECT_EQ(ruleNames(*list), (QStringList{QStringLiteral("Keep oldest"), QStringLiteral("Keep largest")}));
         }},
        {"a new rule goes at the end, selected, with its sheet open on it",
         [&] {
             click(pane->createRuleButton());
             const auto rules = list->duplicateRules();
             ASSERT_EQ(rules.size(), 3u);
             EXPECT_EQ(rules[2]->name(), QStringLiteral("New Rule"));
             EXPECT_EQ(pane->selectedDuplicateRule(), rules[2]);
             const auto sheet = pane->ruleEditorWindowController();
             ASSERT_TRUE(sheet);
             EXPECT_EQ(platform::Application::shared().attachedSheet(m_window), sheet->window());
             EXPECT_EQ(sheet->duplicateRule(), rules[2]);
             EXPECT_EQ(sheet->ruleEditor()->duplicateRule(), rules[2]);
             EXPECT_EQ(sheet->actionsEditor()->duplicateRule(), rules[2]);
             EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("New Rule"));
             EXPECT_EQ(sheet->ruleEditor()->ruleEditor()->numberOfRows(), 1u);
             EXPECT_EQ(sheet->actionsEditor()->ruleEditor()->numberOfRows(), 1u);
             // The window grows to hold the sheet in the picture.
             m_window->resize(700, 600);
             testsupport::writeScreenshot(m_window, QStringLiteral("DuplicateRuleEditorWindow-newRule"));
             click(sheet->doneButton());
             EXPECT_EQ(platform::Application::shared().attachedSheet(m_window), nullptr);
             // The sheet is kept, and follows the next rule edited.
             selectRow(0);
             QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 1)).center());
             EXPECT_EQ(pane->ruleEditorWindowController(), sheet);
             EXPECT_EQ(sheet->ruleEditor()->duplicateRule(), rules[0]);
             EXPECT_EQ(platform::Application::shared().attachedSheet(m_window), sheet->window());
             click(sheet->doneButton());
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        each.check();
    }
}

TEST_F(RuleListTest, dragsReorderTheRules)
{
    const struct
    {
        const char* name;
        std::vector<std::size_t> dragged;
        int row;
        double fraction;  // where in the row the pointer is
        QStringList expected;
    } cases[] = {
        {"rows 0 and 2 above row 4", {0, 2}, 4, 0.1, {"R1", "R3", "R0", "R2", "R4"}},
        {"row 3 above row 0", {3}, 0, 0.1, {"R3", "R0", "R1", "R2", "R4"}},
        {"a drop on row 2 lands above it", {4}, 2, 0.5, {"R0", "R1", "R4", "R2", "R3"}},
        {"below the last row, at the end", {0}, 4, 0.95, {"R1", "R2", "R3", "R4", "R0"}},
        {"rows dropped in their own place keep the order", {1, 2}, 1, 0.1, {"R0", "R1", "R2", "R3", "R4"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto list = fiveRules();
        auto pane = listPane(list);
        QTableView* table = pane->duplicateListTableView();
        platform::TableRowDragging* dragging = pane->tableRowDragging();
        ASSERT_NE(dragging, nullptr);
        const VLDuplicateRuleList::RuleList before = list->duplicateRules();
        std::unique_ptr<QMimeData> data = dragging->pasteboardForRows(platform::IndexSet::fromVector(each.dragged));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->formats(), QStringList{VLDuplicateRuleIndexesPboardType}) << "the drag type alone";
        EXPECT_TRUE(dragAndDrop(table->viewport(), *data, pointInRow(table, each.row, each.fraction)));
        EXPECT_EQ(ruleNames(*list), each.expected);
        ValueArray moved;
        for (const std::size_t index : each.dragged)
            moved.push_back(Value(before[index]));
        EXPECT_EQ(pane->duplicateRulesArrayController().selectedObjects(), moved) << "the moved rules are selected";
        m_windowController->removeSubcontrollerForKey(QStringLiteral("ruleList"));
        delete pane->view();
        m_panes.clear();
        pump();
    }
}

TEST_F(RuleListTest, foreignDragDataIsRefused)
{
    const auto plist = [](const Value& value) {
        platform::ErrorPtr error;
        return platform::dataFromPropertyList(value, platform::PropertyListFormat::Xml, &error);
    };
    const struct
    {
        const char* name;
        std::function<void(QMimeData&)> fill;
    } cases[] = {
        {"text only", [](QMimeData& data) { data.setText(QStringLiteral("0 1")); }},
        {"the type with bytes that are no item list",
         [](QMimeData& data) { data.setData(VLDuplicateRuleIndexesPboardType, QByteArray("\x00\x01garbage", 9)); }},
        {"an item that is no property list",
         [](QMimeData& data) { platform::Pasteboard::writeItems(data, VLDuplicateRuleIndexesPboardType, {"not a plist"}); }},
        {"a dictionary",
         [&](QMimeData& data) {
             platform::Pasteboard::writeItems(data, VLDuplicateRuleIndexesPboardType,
                                              {plist(Value(ValueDictionary{{QStringLiteral("rows"), Value(1)}}))});
         }},
        {"a string among the rows",
         [&](QMimeData& data) {
             platform::Pasteboard::writeItems(data, VLDuplicateRuleIndexesPboardType,
                                              {plist(Value(ValueArray{Value(1), Value(QStringLiteral("2"))}))});
         }},
        {"a row beyond the table",
         [&](QMimeData& data) {
             platform::Pasteboard::writeItems(data, VLDuplicateRuleIndexesPboardType, {plist(Value(ValueArray{Value(5)}))});
         }},
        {"a negative row",
         [&](QMimeData& data) {
             platform::Pasteboard::writeItems(data, VLDuplicateRuleIndexesPboardType, {plist(Value(ValueArray{Value(-1)}))});
         }},
        {"no rows",
         [&](QMimeData& data) {
             platform::Pasteboard::writeItems(data, VLDuplicateRuleIndexesPboardType, {plist(Value(ValueArray{}))});
         }},
        {"two items",
         [&](QMimeData& data) {
             const QByteArray rows = plist(Value(ValueArray{Value(1)}));
             platform::Pasteboard::writeItems(data, VLDuplicateRuleIndexesPboardType, {rows, rows});
         }},
    };
    auto list = fiveRules();
    auto pane = listPane(list);
    QTableView* table = pane->duplicateListTableView();
    const QStringList order = ruleNames(*list);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QMimeData data;
        each.fill(data);
        EXPECT_FALSE(dragAndDrop(table->viewport(), data, pointInRow(table, 1, 0.1)));
        EXPECT_EQ(ruleNames(*list), order);
    }
}

// ---- a rule edited through the sheet, saved and read back

TEST_F(RuleListTest, editedRuleIsSavedAsTheEditorsShowedIt)
{
    auto list = storedList(
        {rule(QStringLiteral("Keep main library"),
              {criterion(QStringLiteral("belongsToLibrary"), Value(0), Value(m_alpha->GUID())),
               criterion(QStringLiteral("fileSize"), Value(1))},
              {{QStringLiteral("VLTrashAction"), 1}}),
         rule(QStringLiteral("Keep oldest"), {criterion(QStringLiteral("date"), Value(0))},
              {{QStringLiteral("VLFlagAction"), 1}})});
    auto pane = listPane(list);
    QTableView* table = pane->duplicateListTableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 1)).center());
    click(pane->editRuleButton());
    const auto sheet = pane->ruleEditorWindowController();
    ASSERT_TRUE(sheet && sheet->ruleEditor() && sheet->actionsEditor());
    platform::RuleEditor& criteria = *sheet->ruleEditor()->ruleEditor();
    platform::RuleEditor& actions = *sheet->actionsEditor()->ruleEditor();

    // Criteria: the library becomes Beta; actions: a second entry, scope 2.
    chooseWithKeys(criteria, 0, 2, 1);
    click(actions.addButton(0));
    chooseWithKeys(actions, 1, 1, 2);
    // The name, typed and still being edited when the sheet closes.
    sheet->nameField()->setFocus();
    sheet->nameField()->selectAll();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Keep Beta"));
    m_window->resize(700, 600);
    testsupport::writeScreenshot(m_window, QStringLiteral("DuplicateRuleEditorWindow-edited"));
    const std::vector<QStringList> criteriaShown = shownRows(criteria);
    const std::vector<QStringList> actionsShown = shownRows(actions);
    click(sheet->doneButton());
    EXPECT_EQ(platform::Application::shared().attachedSheet(m_window), nullptr);

    auto item = std::make_shared<VLFindDuplicatesListItem>();
    item->setDuplicateRuleList(list);
    item->saveDuplicateRuleList();
    auto readBack = VLDuplicateRuleList::ruleListFromUserDefaults(*platform::UserDefaults::standardUserDefaults());
    ASSERT_EQ(readBack->countOfDuplicateRules(), 2u);
    const auto saved = readBack->duplicateRules()[0];
    EXPECT_EQ(saved->name(), QStringLiteral("Keep Beta"));
    EXPECT_EQ(saved->infoDictionary(), list->duplicateRules()[0]->infoDictionary());
    EXPECT_EQ(criteriaShown, (std::vector<QStringList>{{QStringLiteral("Library"), QStringLiteral("is"), libraryName(m_beta)},
                                                       {QStringLiteral("File size"), QStringLiteral("is largest")}}));
    EXPECT_EQ(saved->duplicateCriteria()[0]->userValue(), Value(m_beta->GUID()));
    EXPECT_EQ(saved->duplicateCriteria()[0]->operatorNumber(), Value(0));
    EXPECT_EQ(saved->duplicateCriteria()[1]->identifier(), QStringLiteral("fileSize"));
    EXPECT_EQ(saved->duplicateCriteria()[1]->operatorNumber(), Value(1));
    ASSERT_EQ(saved->countOfActionSpecs(), 2u);
    ASSERT_EQ(actionsShown.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        const auto& actionEntry = saved->actionSpecs()[index];
        EXPECT_EQ(actionsShown[index], (QStringList{VLDuplicateAction::localizedName(*actionEntry->actionClass()),
                                                    VLActionSpec::localizedNameForActionScope(actionEntry->actionScope())}));
    }
    EXPECT_EQ(saved->actionSpecs()[1]->actionScope(), 2);

    // An option changed alone posts no change notification: it is saved all the same.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 1)).center());
    ASSERT_EQ(platform::Application::shared().attachedSheet(m_window), sheet->window());
    EXPECT_FALSE(sheet->dontApplyWithZeroPhotosCheckBox()->isChecked());
    sheet->dontApplyWithZeroPhotosCheckBox()->click();
    click(sheet->doneButton());
    item->saveDuplicateRuleList();
    readBack = VLDuplicateRuleList::ruleListFromUserDefaults(*platform::UserDefaults::standardUserDefaults());
    EXPECT_TRUE(readBack->duplicateRules()[0]->dontApplyWithZeroPhotos());
    EXPECT_FALSE(readBack->duplicateRules()[0]->dontApplyWithMultiplePhotos());
    EXPECT_FALSE(readBack->duplicateRules()[1]->dontApplyWithZeroPhotos());
}

TEST_F(RuleListTest, screenshotOfTheRuleList)
{
    auto list = storedList({rule(QStringLiteral("Keep the photo in my main library"),
                                 {criterion(QStringLiteral("belongsToLibrary"), Value(0), Value(m_alpha->GUID()))},
                                 {{QStringLiteral("VLTrashAction"), 1}}),
                            rule(QStringLiteral("Else keep the largest"), {criterion(QStringLiteral("fileSize"), Value(1))},
                                 {{QStringLiteral("VLTrashAction"), 1}}),
                            rule(QStringLiteral("Flag edited copies"), {criterion(QStringLiteral("isEdited"), Value(0))},
                                 {{QStringLiteral("VLFlagAction"), 0}})});
    list->duplicateRules()[2]->setEnabled(false);
    auto pane = listPane(list);
    pane->duplicateRulesArrayController().setSelectionIndexes(platform::IndexSet::fromVector({1}));
    EXPECT_FALSE(testsupport::writeScreenshot(m_window, QStringLiteral("DuplicateRuleList")).isEmpty());
}

} // namespace ruleeditingtest
