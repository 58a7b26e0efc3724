// The math library. Every function takes reals (integers and other numeric
// values are converted by the argument loader) and returns a real; an
// argument outside a function's domain is refused with the warning
// "mathematical error" before the run-time function is called, so the call
// yields null instead of a NaN or an infinity.
#include "vezudozu/lib/math/vez_mathlib.h"

#include <cmath>
#include <iterator>

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;

int pushResult(vez_Context *C, double r)
{
    const vez_Variable v = vez_MakeReal(r);
    vez_PushVariable(C, &v);
    return 1;
}

int mathError(vez_Context *C)
{
    return vez_Msg(C, VEZ_WARNING, "mathematical error");
}

// Argument `index` when it is a number, as the argument loader's "r"
// reads one; false for anything else (the loader then takes it, with its
// conversions and messages).
bool plainNumber(const vez_Context *C, int index, double *x)
{
    if (index >= vez_StackSize(C))
        return false;
    const vez_Variable &v = C->frameBase[index];
    if (v.type == VT_REAL) {
        *x = v.u.r;
        return true;
    }
    if (v.type == VT_INT) {
        *x = static_cast<double>(v.u.i);
        return true;
    }
    return false;
}

bool loadOne(vez_Context *C, const char *name, double *x)
{
    vez_SetFuncName(C, name);
    return plainNumber(C, 0, x) || vez_LoadArgs(C, "r", x) != 0;
}

bool loadTwo(vez_Context *C, const char *name, double *x, double *y)
{
    vez_SetFuncName(C, name);
    return (plainNumber(C, 0, x) && plainNumber(C, 1, y)) || vez_LoadArgs(C, "rr", x, y) != 0;
}

// Whether y is a whole number. Every finite double of 2^53 or more is
// whole; infinities and NaN are not.
bool isWhole(double y)
{
    return std::isfinite(y) && std::trunc(y) == y;
}

int math_abs(vez_Context *C)
{
    double x;
    return loadOne(C, "abs", &x) ? pushResult(C, std::fabs(x)) : 0;
}

int math_floor(vez_Context *C)
{
    double x;
    return loadOne(C, "floor", &x) ? pushResult(C, std::floor(x)) : 0;
}

int math_ceil(vez_Context *C)
{
    double x;
    return loadOne(C, "ceil", &x) ? pushResult(C, std::ceil(x)) : 0;
}

// Halves round upwards, also below zero: round(-2.5) is -2.
int math_round(vez_Context *C)
{
    double x;
    return loadOne(C, "round", &x) ? pushResult(C, std::floor(x + 0.5)) : 0;
}

int math_pow(vez_Context *C)
{
    double x, y;
    if (!loadTwo(C, "pow", &x, &y))
        return 0;
    if ((x < 0 && !isWhole(y)) || (x == 0 && y < 0))
        return mathError(C);
    return pushResult(C, std::pow(x, y));
}

int math_sqrt(vez_Context *C)
{
    double x;
    if (!loadOne(C, "sqrt", &x))
        return 0;
    if (x < 0)
        return mathError(C);
    return pushResult(C, std::sqrt(x));
}

int math_exp(vez_Context *C)
{
    double x;
    return loadOne(C, "exp", &x) ? pushResult(C, std::exp(x)) : 0;
}

// The logarithm of x to the given base.
int math_log(vez_Context *C)
{
    double x, base;
    if (!loadTwo(C, "log", &x, &base))
        return 0;
    if (x <= 0 || base <= 0 || base == 1)
        return mathError(C);
    return pushResult(C, std::log(x) / std::log(base));
}

int math_sin(vez_Context *C)
{
    double x;
    return loadOne(C, "sin", &x) ? pushResult(C, std::sin(x)) : 0;
}

int math_cos(vez_Context *C)
{
    double x;
    return loadOne(C, "cos", &x) ? pushResult(C, std::cos(x)) : 0;
}

int math_tan(vez_Context *C)
{
    double x;
    return loadOne(C, "tan", &x) ? pushResult(C, std::tan(x)) : 0;
}

int math_asin(vez_Context *C)
{
    double x;
    if (!loadOne(C, "asin", &x))
        return 0;
    if (x < -1 || x > 1)
        return mathError(C);
    return pushResult(C, std::asin(x));
}

int math_acos(vez_Context *C)
{
    double x;
    if (!loadOne(C, "acos", &x))
        return 0;
    if (x < -1 || x > 1)
        return mathError(C);
    return pushResult(C, std::acos(x));
}

int math_atan(vez_Context *C)
{
    double x;
    return loadOne(C, "atan", &x) ? pushResult(C, std::atan(x)) : 0;
}

int math_atan2(vez_Context *C)
{
    double y, x;
    return loadTwo(C, "atan2", &y, &x) ? pushResult(C, std::atan2(y, x)) : 0;
}

// Multiplied first, so deg2rad(180) is exactly M_PI.
int math_deg2rad(vez_Context *C)
{
    double x;
    return loadOne(C, "deg2rad", &x) ? pushResult(C, (x * kPi) / 180) : 0;
}

int math_rad2deg(vez_Context *C)
{
    double x;
    return loadOne(C, "rad2deg", &x) ? pushResult(C, (x * 180) / kPi) : 0;
}

const vez_FunctionDef kMathFunctions[] = {
    {"abs", math_abs},     {"floor", math_floor}, {"ceil", math_ceil},       {"round", math_round},
    {"pow", math_pow},     {"sqrt", math_sqrt},   {"exp", math_exp},         {"log", math_log},
    {"sin", math_sin},     {"cos", math_cos},     {"tan", math_tan},         {"asin", math_asin},
    {"acos", math_acos},   {"atan", math_atan},   {"atan2", math_atan2},     {"deg2rad", math_deg2rad},
    {"rad2deg", math_rad2deg},
};

} // namespace

void vez_LoadMathLibrary(vez_Context *C)
{
    const vez_Variable pi = vez_MakeReal(kPi), e = vez_MakeReal(kE);
    vez_SetGlobalByName(C, "M_PI", &pi);
    vez_SetGlobalByName(C, "M_E", &e);
    vez_PublishFunctions(C, kMathFunctions, std::size(kMathFunctions));
}
