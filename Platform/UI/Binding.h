#pragma once

// A binding: a widget's value, or a key of a controller, kept equal to the
// value at a key path of an object, both ways. The binding lives as long as
// the Binding (its token); dropping it ends the binding.
//
//     auto name = Binding::bind(nameField, "value", *controller, "content.name");
//     auto shown = Binding::bind(showBox, "value", *UserDefaults::standardUserDefaults(), "ShowHidden");
//
// - Model to view: the key path is observed (with every object on it, so a
//   replaced intermediate object is followed) and its value, transformed
//   when a value transformer is named, is shown. None and null show the
//   null placeholder when one is given (a line edit shows it as its
//   placeholder text).
// - View to model: the widget's value, reverse-transformed (a transformer
//   that cannot reverse makes the binding one-way), is set at the key path.
//   A line edit writes back when its edit ends (Return, focus leaving) or on
//   every change with continuouslyUpdatesValue. A setter that throws is
//   reported, and the widget shows the model's value again.
// - Bindings whose object is an ObjectController tell it of open edits, so
//   that commitEditing() can end them.
//
// Widget bindings: "value" (QLineEdit text, QAbstractButton checked state,
// QSpinBox and QDoubleSpinBox value, QComboBox current text, QLabel text,
// one way), "selectedTag", "selectedObject" and "selectedIndex" (PopUpButton),
// "enabled" and "hidden" (any widget, one way).
// Controller bindings: any key of the target; the key "contentArray" of an
// ArrayController makes its content follow the array (ArrayController.h).
//
// The bound object is held weakly when it is shared; a plain object must
// outlive the binding. An unknown binding name or transformer name throws.
// Main thread only.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <memory>

class QWidget;

namespace platform {

class Object;

struct BindingOptions
{
    // A registered value transformer (ValueTransformer::valueTransformerForName).
    QString valueTransformerName;
    // Shown for None and null.
    Value nullPlaceholder;
    // Line edits write back on every change, not only when the edit ends.
    bool continuouslyUpdatesValue = false;
};

class Binding
{
public:
    Binding();
    ~Binding();
    Binding(Binding&& other) noexcept;
    Binding& operator=(Binding&& other) noexcept;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    [[nodiscard]] static Binding bind(QWidget* widget, const QString& binding, Object& object, const QString& keyPath,
                                      const BindingOptions& options = {});
    [[nodiscard]] static Binding bind(Object& target, const QString& key, Object& object, const QString& keyPath,
                                      const BindingOptions& options = {});

    bool isBound() const { return static_cast<bool>(d); }
    void unbind();

    class Private;

private:
    explicit Binding(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace platform
