// A key/value table that scripts use like a dict, stamped with the game
// time of its last write, reporting writes made from script code to its
// owner through a callback.
//
// Three kinds exist: the server table (one per engine, the script global
// `server`), the client table of every player and NPC, and the per-player
// tables of an NPC. The owner decides what a write means (the callback).
//
// Contract:
// - The table owns its dict and one reference on its script object (type
//   "UserTable", data = this table) and its callback.
// - Destroying the table clears the object's data pointer first: scripts
//   that still hold the object read nothing from it and their writes change
//   nothing.
// - Reads and writes are quiet: no script messages; a missing key reads as
//   null.
// - The context given to the constructor releases the table's values when
//   it goes, so it must outlive the table: the engine's root context.
// Main thread only.
#pragma once

#include "engine/script/script_value.h"
#include "vezudozu/vezudozu.h"

#include <memory>
#include <string>

namespace OrvikOnline {

class UserTable {
public:
    class IUserTableCallBack {
    public:
        virtual ~IUserTableCallBack() = default;
        virtual void onTableChanged(vez_Context *C, const vez_Variable &key, const vez_Variable &value) = 0;
    };

    UserTable(vez_Context *scriptEngine, std::unique_ptr<IUserTableCallBack> callback);
    virtual ~UserTable();
    UserTable(const UserTable &) = delete;
    UserTable &operator=(const UserTable &) = delete;

    // dict[key] = value, stamps the write time and, unless silent, tells
    // the callback.
    virtual void setByValueKey(vez_Context *C, const vez_Variable &key, const vez_Variable &value, bool silent);
    virtual void setByName(vez_Context *C, const std::string &key, const vez_Variable &value, bool silent);
    // A new reference on dict[key] (the caller releases it); null when the
    // key is missing.
    virtual vez_Variable get(vez_Context *C, const vez_Variable &key);

    // The dict serialized in the mode of the serialization running in C,
    // else in the value-table form; empty when that gives no string.
    std::string serialize(vez_Context *C);
    // The dict becomes `dict` (the old one is given back) and the write
    // time is stamped, silently; false, changing nothing, for a value that
    // is not a dict. C must outlive the table (the engine's root context).
    bool replaceDict(vez_Context *C, const vez_Variable &dict);

    const vez_Variable &dict() const { return m_dict.get(); }
    const vez_Variable &scriptObject() const { return m_scriptObject.get(); }
    // The engine's game cycles at the last write; 0 before any.
    double lastWrite() const { return m_lastWrite; }

private:
    ScriptValue m_dict;
    ScriptValue m_scriptObject;
    double m_lastWrite = 0;
    std::unique_ptr<IUserTableCallBack> m_callback;
};

// The script type "UserTable" (objects are made by the tables; the
// engine's script set-up registers the name).
extern const vez_ObjInterface UserTableInterface;

} // namespace OrvikOnline
