// Shared steps of the array methods (the method table lives in
// vez_array_methods.cpp, the searches in vez_array_search.cpp, the sorts in
// vez_array_sort.cpp).
#pragma once

#include "vezudozu/vez_array.h"

// Names the frame, requires an array as 'this' or as the first argument
// (reported through vez_ArgError otherwise) and moves it out of the frame,
// so argument 0 is the first true argument. Stores the array variable (no
// reference; it stays held below the frame) in *self.
vez_ArrayData *vez_ArrayMethodBegin(vez_Context *C, const char *name, vez_Variable *self);
// Leaves only the array on the stack and returns it (1 result).
int vez_ArrayMethodReturnSelf(vez_Context *C, const vez_Variable *self);

int vez_ArrayFind(vez_Context *C);
int vez_ArrayRemove(vez_Context *C);
int vez_ArrayUnique(vez_Context *C);
int vez_ArraySort(vez_Context *C);
int vez_ArraySortCustom(vez_Context *C);
int vez_ArraySortMapped(vez_Context *C);
