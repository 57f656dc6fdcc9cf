#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"

#include <QtCore/QHash>

#include <mutex>
#include <utility>

namespace zrformregistry {

struct Table
{
    std::mutex mutex;
    QHash<QString, ZRFormRegistry::Setup> setups;
};

// Built on first use, so that registrations made before main() find it.
Table& table()
{
    static Table instance;
    return instance;
}

} // namespace zrformregistry

bool ZRFormRegistry::registerForm(const QString& name, Setup setup)
{
    if (name.isEmpty() || !setup)
        return false;
    zrformregistry::Table& table = zrformregistry::table();
    std::lock_guard lock(table.mutex);
    if (table.setups.contains(name))
        return false;
    table.setups.insert(name, std::move(setup));
    return true;
}

bool ZRFormRegistry::hasForm(const QString& name)
{
    zrformregistry::Table& table = zrformregistry::table();
    std::lock_guard lock(table.mutex);
    return table.setups.contains(name);
}

QStringList ZRFormRegistry::registeredFormNames()
{
    zrformregistry::Table& table = zrformregistry::table();
    std::lock_guard lock(table.mutex);
    QStringList names = table.setups.keys();
    names.sort();
    return names;
}

ZRFormInstance ZRFormRegistry::setupForm(const QString& name, QWidget* view)
{
    if (!view)
        return {};
    Setup setup;
    {
        zrformregistry::Table& table = zrformregistry::table();
        std::lock_guard lock(table.mutex);
        setup = table.setups.value(name);
    }
    // Outside the lock: a form's setup may make panes that load forms.
    return setup ? setup(view) : ZRFormInstance{};
}
