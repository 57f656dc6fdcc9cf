#pragma once

// The interface files of panes by name: each name stands for the setup
// function of a Qt Designer form compiled by uic, which fills an empty widget
// with the form's widgets. A pane names its form (ZRViewController::viewNibName)
// and the form is found here when the pane's view is loaded.
//
// A form is registered once, in the .cpp of the pane that uses it (so that the
// linker keeps the registration whenever the pane is used):
//
//     #include "ui_VLLoadLibraryPane.h"
//     ZR_REGISTER_FORM("VLLoadLibraryPane", Ui::VLLoadLibraryPane);
//
// Setting up answers the generated form object (Ui::...), which holds the
// form's widgets; the widgets themselves belong to the view.
//
// Registration happens before main() or on the main thread; lookups on the
// main thread. The table is guarded all the same.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <typeinfo>

class QWidget;

// A form set up on a widget: the generated object that names its widgets.
struct ZRFormInstance
{
    std::shared_ptr<void> form;
    const std::type_info* type = nullptr;

    explicit operator bool() const { return form != nullptr; }
    // The form object when it is a U, else null.
    template <class U>
    U* as() const
    {
        return form && type && *type == typeid(U) ? static_cast<U*>(form.get()) : nullptr;
    }
};

class ZRFormRegistry
{
public:
    using Setup = std::function<ZRFormInstance(QWidget* view)>;

    // Registers the setup function under the name. A name registered before
    // keeps its first setup function; the answer is then false.
    static bool registerForm(const QString& name, Setup setup);
    // A uic-generated form class U (U::setupUi(QWidget*)).
    template <class U>
    static bool registerUiForm(const QString& name)
    {
        return registerForm(name, [](QWidget* view) {
            auto form = std::make_shared<U>();
            form->setupUi(view);
            return ZRFormInstance{form, &typeid(U)};
        });
    }

    static bool hasForm(const QString& name);
    static QStringList registeredFormNames();

    // Fills `view` with the form's widgets; an empty instance when no form of
    // that name is registered (`view` is then left as it was).
    static ZRFormInstance setupForm(const QString& name, QWidget* view);
};

#define ZR_FORM_CONCAT_(a, b) a##b
#define ZR_FORM_CONCAT(a, b) ZR_FORM_CONCAT_(a, b)

#define ZR_REGISTER_FORM(name, UiClass)                                                        \
    [[maybe_unused]] static const bool ZR_FORM_CONCAT(zrFormRegistration_, __COUNTER__) =      \
        ZRFormRegistry::registerUiForm<UiClass>(QStringLiteral(name))
