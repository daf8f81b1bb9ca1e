#pragma once

#include "editor/Action.h"

#include <QMap>
#include <QString>

#include <optional>
#include <vector>

// A controller node's named actions, owned. An action registered under a
// name already taken replaces it, but the replaced one is kept until the
// registry clears: widgets may still be running it.
class ActionRegistry {
public:
    ActionRegistry() = default;
    ActionRegistry(const ActionRegistry&) = delete;
    ActionRegistry& operator=(const ActionRegistry&) = delete;
    ~ActionRegistry() { clear(); }

    void add(const QString& name, Action* action)
    {
        Action* const previous = m_actions.value(name);
        if (previous == action)
            return;
        if (previous)
            m_replaced.push_back(previous);
        m_actions.insert(name, action);
    }
    Action* find(const QString& name) const { return m_actions.value(name); }
    bool contains(const QString& name) const { return m_actions.contains(name); }
    // The first name in name order that action is registered under.
    std::optional<QString> nameOf(const Action* action) const
    {
        for (auto it = m_actions.constBegin(); it != m_actions.constEnd(); ++it) {
            if (it.value() == action)
                return it.key();
        }
        return std::nullopt;
    }
    // An unknown name does nothing.
    void trigger(const QString& name) const
    {
        if (Action* const action = m_actions.value(name))
            action->trigger();
    }
    // Deletes every action, the replaced ones too.
    void clear()
    {
        for (Action* action : qAsConst(m_actions))
            delete action;
        m_actions.clear();
        for (Action* action : m_replaced)
            delete action;
        m_replaced.clear();
    }

private:
    QMap<QString, Action*> m_actions;
    std::vector<Action*> m_replaced;
};
