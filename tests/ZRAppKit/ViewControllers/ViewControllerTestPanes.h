#pragma once

// Panes made the way the program's panes are made, for the pane tests: view
// state properties with observed setters, a title whose changes are undone
// through the pane's key path, and a journal of hooks and reports.

#include "ZRAppKit/ViewControllers/ZRViewController.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace vctest {

// What happened, in order: hooks ("<name> zr_viewDidLoad"), reports
// ("<owner> heard <child key>").
extern QStringList journal;

// A browser-like pane: "zoomValue" and "viewMode" are its view state; the
// title is not, but its changes are undoable; "self" names the pane itself
// as the target of its undo actions.
class Pane : public ZRViewController
{
    PLATFORM_OBJECT(Pane, ZRViewController)

public:
    explicit Pane(const std::shared_ptr<ZRWindowController>& windowController = nullptr, QString name = QString());

    QString name() const { return m_name; }

    double zoomValue() const { return m_zoomValue; }
    void setZoomValue(double zoom) { assignObserved(m_zoomValue, zoom, QStringLiteral("zoomValue")); }
    QString viewMode() const { return m_viewMode; }
    void setViewMode(const QString& mode) { assignObserved(m_viewMode, mode, QStringLiteral("viewMode")); }

    // Records the old title as the undo action "setTitle:", aimed at this
    // pane's place in the tree (not at the pane).
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // Sets the title without recording (a rebuilt pane shows its model's title).
    void takeTitle(const QString& title) { m_title = title; }

    // Keys whose state this pane leaves out.
    QSet<QString> excludedKeys;
    // Child reports this pane heard (by the child's key).
    QStringList heardReports;
    // When set, hearing a report throws after noting it.
    bool throwOnReport = false;

    QStringList viewStatePropertyKeyPaths() const override;
    bool shouldIncludeViewStateForSubcontrollerKey(const QString& key) const override;
    std::shared_ptr<platform::Object> forwardingTargetForKey(const QString& key) override;
    void subcontrollerViewStateDidChange(ZRViewController& child) override;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    QString m_name;
    double m_zoomValue = 1.0;
    QString m_viewMode;
    QString m_title;
};

// A view state's property entries, for comparisons.
platform::ValueDictionary propertiesOf(const platform::ValueDictionary& state);
// The state {"ZRViewStateProperties": properties} plus further entries.
platform::ValueDictionary stateWithProperties(const platform::ValueDictionary& properties,
                                              const platform::ValueDictionary& more = {});

} // namespace vctest
