// The owners of user tables and the callbacks that forward a table's
// writes to them. A callback holds a plain pointer to its host, which must
// outlive the table (the host owns the table).
#pragma once

#include "engine/tables/user_table.h"

namespace OrvikOnline {

class AbstractLevelEntity;

// The engine: told about writes to the server table.
class IServerTableHost {
public:
    virtual ~IServerTableHost() = default;
    virtual void onServerTableChanged(const vez_Variable &key, const vez_Variable &value) = 0;
};

// A player or NPC: told about writes to its client table.
class IClientTableHost {
public:
    virtual ~IClientTableHost() = default;
    virtual void onClientTableChanged(vez_Context *C, const vez_Variable &key, const vez_Variable &value) = 0;
};

// An NPC: told about writes to its table for one player.
class IPlayerTableHost {
public:
    virtual ~IPlayerTableHost() = default;
    virtual void onPlayerTableChanged(vez_Context *C, AbstractLevelEntity *player, const vez_Variable &key,
                                      const vez_Variable &value) = 0;
};

class ServerTableCallback : public UserTable::IUserTableCallBack {
public:
    explicit ServerTableCallback(IServerTableHost *host) : m_host(host) {}
    void onTableChanged(vez_Context *, const vez_Variable &key, const vez_Variable &value) override
    {
        m_host->onServerTableChanged(key, value);
    }

private:
    IServerTableHost *m_host;
};

class ClientTableCallback : public UserTable::IUserTableCallBack {
public:
    explicit ClientTableCallback(IClientTableHost *host) : m_host(host) {}
    void onTableChanged(vez_Context *C, const vez_Variable &key, const vez_Variable &value) override
    {
        m_host->onClientTableChanged(C, key, value);
    }

private:
    IClientTableHost *m_host;
};

class PlayerTableCallback : public UserTable::IUserTableCallBack {
public:
    PlayerTableCallback(IPlayerTableHost *host, AbstractLevelEntity *player) : m_host(host), m_player(player) {}
    void onTableChanged(vez_Context *C, const vez_Variable &key, const vez_Variable &value) override
    {
        m_host->onPlayerTableChanged(C, m_player, key, value);
    }

private:
    IPlayerTableHost *m_host;
    AbstractLevelEntity *m_player;
};

} // namespace OrvikOnline
