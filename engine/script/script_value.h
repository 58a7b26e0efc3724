// Owning holders for what native code keeps of the script engine.
//
// ScriptValue holds one reference on a script value (strings, functions,
// objects and threads are counted; other values are plain copies) and
// gives it back when it goes. ScriptContextRef holds one reference on a
// forked context; RootScriptEngine owns the engine's root context and with
// it the whole script engine.
//
// Every holder must go before the script engine it belongs to: the engine
// object declares the root first so that it is destroyed last. A
// ScriptValue gives its reference back through the context it was given,
// so that context must outlive it: pass the root context (or another one
// that lives as long as the holder), never a pooled context.
#pragma once

#include "vezudozu/vezudozu.h"

#include <memory>
#include <utility>

namespace OrvikOnline {

class ScriptValue {
public:
    ScriptValue() : m_value(vez_MakeNull()) {}
    // Takes one new reference on `value`.
    ScriptValue(vez_Context *C, const vez_Variable &value) : m_context(C), m_value(value) { vez_AddRef(value); }
    // Takes over the reference the caller holds (a value just made or
    // popped).
    static ScriptValue adopt(vez_Context *C, const vez_Variable &value)
    {
        ScriptValue held;
        held.m_context = C;
        held.m_value = value;
        return held;
    }
    ~ScriptValue() { reset(); }

    ScriptValue(ScriptValue &&other) noexcept
        : m_context(other.m_context), m_value(std::exchange(other.m_value, vez_MakeNull())) {}
    ScriptValue &operator=(ScriptValue &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_context = other.m_context;
            m_value = std::exchange(other.m_value, vez_MakeNull());
        }
        return *this;
    }
    ScriptValue(const ScriptValue &) = delete;
    ScriptValue &operator=(const ScriptValue &) = delete;

    const vez_Variable &get() const { return m_value; }
    bool isNull() const { return m_value.type == VT_NULL; }
    // Gives the reference back; the holder is null afterwards.
    void reset()
    {
        if (m_context)
            vez_ReleaseValue(m_context, &m_value);
        m_value = vez_MakeNull();
    }
    // Hands the reference to the caller; the holder is null afterwards.
    vez_Variable release() { return std::exchange(m_value, vez_MakeNull()); }

private:
    vez_Context *m_context = nullptr;
    vez_Variable m_value;
};

struct ScriptContextRelease {
    void operator()(vez_Context *C) const { vez_ReleaseContext(C); }
};
using ScriptContextRef = std::unique_ptr<vez_Context, ScriptContextRelease>;

struct ScriptEngineDestroy {
    void operator()(vez_Context *root) const { vez_DestroyContext(root); }
};
using RootScriptEngine = std::unique_ptr<vez_Context, ScriptEngineDestroy>;

} // namespace OrvikOnline
