// The native functions of the core function table, by family.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// Containers.
int vez_core_array_sized(vez_Context *C);
int vez_core_dict(vez_Context *C);
int vez_core_map(vez_Context *C);
int vez_core_class(vez_Context *C);
int vez_core_array_filter(vez_Context *C);
int vez_core_array_process(vez_Context *C);
int vez_core_dict_filter(vez_Context *C);
int vez_core_map_filter(vez_Context *C);
int vez_core_map_process(vez_Context *C);
int vez_core_dict_size(vez_Context *C);
int vez_core_map_size(vez_Context *C);
int vez_core_isset(vez_Context *C);
int vez_core_unset(vez_Context *C);
int vez_core_clone(vez_Context *C);

// Iteration.
int vez_core_get_keys(vez_Context *C);
// Pushes a new array of the values of one iterable argument.
int vez_core_get_values(vez_Context *C);
int vez_core_get_props(vez_Context *C);
// Needs at least two iterables and returns their values in one array; keys are dropped.
int vez_core_get_concat(vez_Context *C);
// Writes the keys and values of two or more iterables, in argument order, into a new dict.
int vez_core_get_merged(vez_Context *C);
int vez_core_get_merged_map(vez_Context *C);
int vez_core_get_iterator(vez_Context *C);
int vez_core_iter_advance(vez_Context *C);
// Pushes the key, the value or both of an iterator's current item, key first.
int vez_core_iter_getdata(vez_Context *C);

// Conversions.
int vez_core_tobool(vez_Context *C);
int vez_core_toint(vez_Context *C);
int vez_core_toreal(vez_Context *C);
int vez_core_tostring(vez_Context *C);
// Gives a raw pointer built from bits, string bytes or object data.
int vez_core_toptr(vez_Context *C);
// Pushes null for text with no leading number, and warns when the number has no 64-bit value.
int vez_core_parseint(vez_Context *C);
int vez_core_parsereal(vez_Context *C);
int vez_core_chr(vez_Context *C);

// Types.
int vez_core_typeof(vez_Context *C);
int vez_core_typeid(vez_Context *C);
int vez_core_typeptr(vez_Context *C);
int vez_core_typeptr_by_name(vez_Context *C);
// True for number-like types, and for strings that start with a number.
int vez_core_is_numeric(vez_Context *C);
int vez_core_is_callable(vez_Context *C);
int vez_core_is_array(vez_Context *C);
int vez_core_is_dict(vez_Context *C);
int vez_core_is_map(vez_Context *C);

// Output and input.
int vez_core_print(vez_Context *C);
int vez_core_println(vez_Context *C);
int vez_core_printlns(vez_Context *C);
int vez_core_errprint(vez_Context *C);
int vez_core_errprintln(vez_Context *C);
int vez_core_errprintlns(vez_Context *C);
// Dumps each argument to depth 5, one line each.
int vez_core_printvar(vez_Context *C);
int vez_core_printvar_ext(vez_Context *C);
int vez_core_read_stdin(vez_Context *C);

// Time, random numbers, hashing.
int vez_core_ftime(vez_Context *C);
int vez_core_rand(vez_Context *C);
// A real from 0 to 1, both ends included.
int vez_core_randf(vez_Context *C);
int vez_core_srand(vez_Context *C);
int vez_core_hash_fnv(vez_Context *C);

// Variadic arguments of the calling function.
int vez_core_va_get_args(vez_Context *C);
int vez_core_va_get_arg(vez_Context *C);
int vez_core_va_arg_count(vez_Context *C);
