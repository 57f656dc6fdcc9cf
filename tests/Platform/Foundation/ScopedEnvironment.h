#pragma once

// Sets environment variables for the length of a test and restores them after.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <map>
#include <optional>
#include <string>

class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

    void set(const char* name, const QString& value) { set(name, value.toUtf8()); }
    void set(const char* name, const char* value) { set(name, QByteArray(value)); }

    void set(const char* name, const QByteArray& value)
    {
        save(name);
        qputenv(name, value);
    }

    void unset(const char* name)
    {
        save(name);
        qunsetenv(name);
    }

    // HOME at `home`, every XDG base variable unset, so that the defaults
    // below HOME apply.
    void useHome(const QString& home)
    {
        set("HOME", home);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            unset(name);
    }

private:
    void save(const char* name)
    {
        if (m_saved.count(name))
            return;
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }

    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// One variable set (or, with no value, unset) for the length of a scope.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            m_environment.set(name, *value);
        else
            m_environment.unset(name);
    }

private:
    ScopedEnvironment m_environment;
};
