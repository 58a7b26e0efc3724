// Ownership of an object whose class the owner's code does not see
// complete: the code that makes the object supplies its deleter. The
// engine owns levels and world maps this way without including their
// headers.
#pragma once

#include <memory>

namespace OrvikOnline {

template <typename T>
using OpaqueOwner = std::unique_ptr<T, void (*)(T *)>;

// Call where T is complete.
template <typename T>
OpaqueOwner<T> makeOpaqueOwner(T *object)
{
    return OpaqueOwner<T>(object, [](T *p) { delete p; });
}

} // namespace OrvikOnline
