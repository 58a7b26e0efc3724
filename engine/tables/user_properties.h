// The script type "UserProperties": an object whose reads and writes go to
// a native accessor. A write stamps the accessor's write time with the
// engine's game cycles before it is handed on. The type is registered
// beside "UserTable" for scripts and serialized data that name it; the
// game itself makes no object of it.
#pragma once

#include "vezudozu/vezudozu.h"

namespace OrvikOnline {

class IUserProperties {
public:
    virtual ~IUserProperties() = default;
    virtual void set(vez_Context *C, const vez_Variable &key, const vez_Variable &value) = 0;
    // *out receives a new reference (null for a missing key).
    virtual void get(vez_Variable *out, vez_Context *C, const vez_Variable &key) = 0;

    double lastWrite = 0;
};

// Objects of this type have an IUserProperties as data (or null: then
// they read nothing and ignore writes).
extern const vez_ObjInterface UserPropertiesInterface;

// Registers the names "UserTable" and "UserProperties" with the script
// engine (the engine's script set-up calls it once).
void registerTableScriptTypes(vez_Context *C);

} // namespace OrvikOnline
