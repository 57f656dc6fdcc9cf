// Panes that load their view from a form registered by name.

#include "ViewControllerTestPanes.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"
#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

#include "ui_VCTestRenamePane.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

ZR_REGISTER_FORM("VCTestRenamePane", Ui::VCTestRenamePane);

namespace zrformregistrytest {

// A pane that names its form; its hook reads the form's widgets.
class RenamePane : public ZRViewController
{
    PLATFORM_OBJECT(RenamePane, ZRViewController)
public:
    using ZRViewController::ZRViewController;
    QString viewNibName() const override { return QStringLiteral("VCTestRenamePane"); }
    QString fieldSeenAtLoad;

protected:
    void zr_viewDidLoad() override
    {
        ZRViewController::zr_viewDidLoad();
        if (auto* ui = form<Ui::VCTestRenamePane>())
            fieldSeenAtLoad = ui->nameField->objectName();
    }
};

const platform::Class& RenamePane::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<RenamePane>(QStringLiteral("RenamePane")));
    return cls;
}

TEST(ZRFormRegistry, aPaneLoadsTheFormItNamesBeforeItsHooksRun)
{
    ASSERT_TRUE(ZRFormRegistry::hasForm(QStringLiteral("VCTestRenamePane")));
    EXPECT_TRUE(ZRFormRegistry::registeredFormNames().contains(QStringLiteral("VCTestRenamePane")));

    auto pane = std::make_shared<RenamePane>(nullptr);
    QWidget* view = pane->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(pane->fieldSeenAtLoad, QStringLiteral("nameField"));
    auto* label = view->findChild<QLabel*>(QStringLiteral("nameLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Library name:"));
    EXPECT_EQ(pane->form<Ui::VCTestRenamePane>()->nameField->parentWidget(), view);
    EXPECT_EQ(pane->form<int>(), nullptr) << "the form object is only handed out as its own type";
}

TEST(ZRFormRegistry, namesAreTakenOnceAndAMissingFormIsAProgrammingError)
{
    EXPECT_FALSE(ZRFormRegistry::registerUiForm<Ui::VCTestRenamePane>(QStringLiteral("VCTestRenamePane")))
        << "the first registration stays";
    EXPECT_FALSE(ZRFormRegistry::registerForm(QString(), [](QWidget*) { return ZRFormInstance{}; }));
    EXPECT_FALSE(ZRFormRegistry::setupForm(QStringLiteral("NoSuchForm"), nullptr));

    // A name given at creation wins over the class's; one that names nothing fails loudly.
    auto pane = std::make_shared<vctest::Pane>();
    auto named = std::make_shared<ZRViewController>(QStringLiteral("NoSuchForm"), nullptr);
    EXPECT_EQ(named->nibName(), QStringLiteral("NoSuchForm"));
    EXPECT_THROW(named->view(), platform::Exception);
    EXPECT_FALSE(named->isViewLoaded());
    // No name: the platform's empty view.
    EXPECT_TRUE(pane->nibName().isEmpty());
    ASSERT_NE(pane->view(), nullptr);
    EXPECT_TRUE(pane->view()->findChildren<QWidget*>().isEmpty());
}

} // namespace zrformregistrytest
