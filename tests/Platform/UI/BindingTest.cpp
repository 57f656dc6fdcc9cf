// Bindings between real widgets (offscreen) and observable objects: a line
// edit and a string key through an object controller, a check box and a
// boolean user default, a value transformer, a nil placeholder, a replaced
// intermediate object, a setter that throws, controller keys, and the end of
// a binding with its token.

#include "Platform/UI/ArrayController.h"
#include "Platform/UI/Binding.h"
#include "Platform/UI/ObjectController.h"
#include "Platform/UI/PopUpButton.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "support/TestSupport.h"

#include "UITestObjects.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace bindingtest {

using platform::Binding;
using platform::BindingOptions;
using platform::ObjectController;
using platform::Value;
using uitest::Album;
using uitest::Photo;

// Shows names in capitals; takes them back in lower case.
class CapitalsTransformer : public platform::ValueTransformer
{
public:
    Value transformedValue(const Value& value) const override
    {
        return value.isString() ? Value(value.string().toUpper()) : value;
    }
    bool allowsReverseTransformation() const override { return reversible; }
    Value reverseTransformedValue(const Value& value) const override
    {
        return value.isString() ? Value(value.string().toLower()) : value;
    }
    bool reversible = true;
};

class BindingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        platform::ValueTransformer::setValueTransformer(std::make_shared<CapitalsTransformer>(), "UITestCapitals");
        auto oneWay = std::make_shared<CapitalsTransformer>();
        oneWay->reversible = false;
        platform::ValueTransformer::setValueTransformer(oneWay, "UITestCapitalsOneWay");
    }

    // Types into the edit as a user would (textEdited), without ending the edit.
    static void type(QLineEdit& edit, const QString& text)
    {
        edit.selectAll();
        QTest::keyClicks(&edit, text);
    }

    std::shared_ptr<Photo> photo = Photo::make("Dune");
    std::shared_ptr<ObjectController> controller = [this] {
        auto c = std::make_shared<ObjectController>();
        c->setContent(Value(photo));
        return c;
    }();
};

TEST_F(BindingTest, ALineEditFollowsAStringKeyAndWritesBackWhenTheEditEnds)
{
    QLineEdit edit;
    Binding binding = Binding::bind(&edit, "value", *controller, "content.name");
    EXPECT_EQ(edit.text(), "Dune");
    photo->setName("Dunes");
    EXPECT_EQ(edit.text(), "Dunes");

    type(edit, "Coast");
    EXPECT_EQ(photo->name(), "Dunes");  // not yet: the edit is open
    EXPECT_TRUE(controller->isEditing());
    Q_EMIT edit.editingFinished();
    EXPECT_EQ(photo->name(), "Coast");
    EXPECT_FALSE(controller->isEditing());

    // A new content object: the field follows it.
    auto other = Photo::make("Harbour");
    controller->setContent(Value(other));
    EXPECT_EQ(edit.text(), "Harbour");
}

TEST_F(BindingTest, CommitEditingEndsTheEditThatStillHasTheFocus)
{
    QLineEdit edit;
    Binding binding = Binding::bind(&edit, "value", *controller, "content.name");
    type(edit, "Lagoon");
    EXPECT_TRUE(controller->commitEditing());
    EXPECT_EQ(photo->name(), "Lagoon");
    // Nothing open: committing again changes nothing.
    photo->setName("Reef");
    EXPECT_TRUE(controller->commitEditing());
    EXPECT_EQ(photo->name(), "Reef");
    // Discarding shows the model's value again.
    type(edit, "Typed");
    controller->discardEditing();
    EXPECT_EQ(edit.text(), "Reef");
    EXPECT_EQ(photo->name(), "Reef");
}

TEST_F(BindingTest, ASetterThatThrowsIsReportedAndTheFieldShowsTheModelsValue)
{
    QLineEdit edit;
    Binding binding = Binding::bind(&edit, "value", *controller, "content.name");
    type(edit, Photo::refusedName);
    testsupport::ExpectCaughtExceptions expected;
    EXPECT_FALSE(controller->commitEditing());
    EXPECT_EQ(expected.count(), 1);
    EXPECT_EQ(photo->name(), "Dune");
    EXPECT_EQ(edit.text(), "Dune");
    EXPECT_FALSE(controller->isEditing());
}

TEST_F(BindingTest, AReplacedIntermediateObjectIsFollowedBothWays)
{
    auto library = std::make_shared<uitest::Library>();
    auto first = std::make_shared<Album>();
    first->setName("Summer");
    auto second = std::make_shared<Album>();
    second->setName("Winter");
    library->setAlbum(first);
    QLineEdit edit;
    Binding binding = Binding::bind(&edit, "value", *library, "album.name");
    EXPECT_EQ(edit.text(), "Summer");
    library->setAlbum(second);
    EXPECT_EQ(edit.text(), "Winter");
    type(edit, "Snow");
    Q_EMIT edit.editingFinished();
    EXPECT_EQ(second->name(), "Snow");
    EXPECT_EQ(first->name(), "Summer");
    first->setName("Ignored");
    EXPECT_EQ(edit.text(), "Snow");
    // No album: an empty field.
    library->setAlbum(nullptr);
    EXPECT_EQ(edit.text(), "");
}

TEST_F(BindingTest, ACheckBoxFollowsABooleanUserDefault)
{
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setBool(false, "UITestShowHidden");
    QCheckBox box;
    Binding binding = Binding::bind(&box, "value", *defaults, "UITestShowHidden");
    EXPECT_FALSE(box.isChecked());
    box.click();
    EXPECT_TRUE(defaults->boolForKey("UITestShowHidden"));
    defaults->setBool(false, "UITestShowHidden");
    EXPECT_FALSE(box.isChecked());
    defaults->removeObjectForKey("UITestShowHidden");
}

struct PresentationCase
{
    const char* what;
    QString transformer;
    Value placeholder;
    Value modelName;        // set before binding; None for no name
    QString shownText;
    QString placeholderText;
    QString typed;          // then typed and committed ("" for nothing)
    QString storedName;     // what the model holds after
};

class BindingPresentationTest : public BindingTest, public ::testing::WithParamInterface<PresentationCase>
{};

TEST_P(BindingPresentationTest, TransformersAndPlaceholdersShapeWhatIsShownAndStored)
{
    const PresentationCase& c = GetParam();
    auto album = std::make_shared<Album>();
    if (c.modelName.isString())
        album->setName(c.modelName.string());
    QLineEdit edit;
    BindingOptions options;
    options.valueTransformerName = c.transformer;
    options.nullPlaceholder = c.placeholder;
    Binding binding = Binding::bind(&edit, "value", *album, "name", options);
    EXPECT_EQ(edit.text(), c.shownText) << c.what;
    EXPECT_EQ(edit.placeholderText(), c.placeholderText) << c.what;
    if (!c.typed.isEmpty()) {
        type(edit, c.typed);
        Q_EMIT edit.editingFinished();
    }
    EXPECT_EQ(album->name(), c.storedName) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BindingPresentationTest,
    ::testing::Values(
        PresentationCase{"a transformer shows its value and takes the edit back", "UITestCapitals", Value(),
                         Value("fjord"), "FJORD", "", "Bay", "bay"},
        PresentationCase{"a transformer that cannot reverse makes the binding one-way", "UITestCapitalsOneWay",
                         Value(), Value("fjord"), "FJORD", "", "Bay", "fjord"},
        PresentationCase{"nil shows the placeholder", "", Value("No Name"), Value(), "", "No Name", "", ""},
        PresentationCase{"a value hides the placeholder", "", Value("No Name"), Value("Cove"), "Cove", "", "Isle",
                         "Isle"}));

TEST_F(BindingTest, PlaceholdersOfOtherWidgetsAndPopUps)
{
    auto album = std::make_shared<Album>();
    QCheckBox box;
    BindingOptions checkedForNil;
    checkedForNil.nullPlaceholder = Value(true);
    QLabel label;
    BindingOptions untitled;
    untitled.nullPlaceholder = Value("Untitled");
    Binding boxBinding = Binding::bind(&box, "value", *album, "name", checkedForNil);
    Binding labelBinding = Binding::bind(&label, "value", *album, "name", untitled);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(label.text(), "Untitled");
    album->setName("Lake");
    EXPECT_EQ(label.text(), "Lake");

    platform::PopUpButton popUp;
    popUp.addItemWithTitle("First", 10);
    popUp.addSeparator();
    popUp.addItemWithTitle("Second", 20);
    photo->setId(20);
    Binding tagBinding = Binding::bind(&popUp, "selectedTag", *photo, "id");
    EXPECT_EQ(popUp.currentIndex(), 2);
    popUp.setCurrentIndex(0);
    EXPECT_EQ(photo->id(), 10);
}

TEST_F(BindingTest, DroppingTheTokenEndsTheBinding)
{
    QLineEdit edit;
    QCheckBox box;
    {
        Binding name = Binding::bind(&edit, "value", *photo, "name");
        Binding flag = Binding::bind(&box, "value", *photo, "flagged");
        EXPECT_EQ(edit.text(), "Dune");
        name.unbind();
        EXPECT_FALSE(name.isBound());
        photo->setName("Unseen");
        EXPECT_EQ(edit.text(), "Dune");
    }
    box.click();
    EXPECT_FALSE(photo->isFlagged());
    // A widget that goes first leaves a harmless binding.
    auto doomed = std::make_unique<QLineEdit>();
    Binding binding = Binding::bind(doomed.get(), "value", *photo, "name");
    doomed.reset();
    photo->setName("Later");
}

TEST_F(BindingTest, ControllerKeysAndTheContentArrayBinding)
{
    auto album = std::make_shared<Album>();
    album->setPhotos(uitest::photosNamed({"a", "b"}));
    auto arrays = std::make_shared<platform::ArrayController>();
    {
        Binding content = Binding::bind(*arrays, "contentArray", *album, "photos");
        EXPECT_EQ(uitest::namesOf(arrays->arrangedObjects()), (QStringList{"a", "b"}));
        arrays->addObject(Value(Photo::make("c")));
        EXPECT_EQ(uitest::namesOf(album->photos()), (QStringList{"a", "b", "c"}));
    }
    EXPECT_FALSE(arrays->hasContentBinding());

    // A controller key both ways: the album's name is the filter.
    album->setName("name != 'b'");
    Binding filter = Binding::bind(*arrays, "filterPredicate", *album, "name");
    EXPECT_EQ(uitest::namesOf(arrays->arrangedObjects()), (QStringList{"a", "c"}));
    arrays->setFilterPredicate(nullptr);
    EXPECT_TRUE(album->name().isEmpty());
    BindingOptions unknown;
    unknown.valueTransformerName = "NoSuchTransformer";
    EXPECT_THROW((void)Binding::bind(*arrays, "filterPredicate", *album, "name", unknown), platform::Exception);
}

} // namespace bindingtest
