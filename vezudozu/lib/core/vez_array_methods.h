// Shared steps of the array methods (the method table lives in
// vez_array_methods.cpp, the searches in vez_array_search.cpp, the sorts in
// vez_array_sort.cpp).
#pragma once

#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_context.h"

// vez_ArrayMethodBegin for every case but a method call on an array.
vez_ArrayData *vez_ArrayMethodBeginGeneral(vez_Context *C, const char *name, vez_Variable *self);

// Names the frame, requires an array as 'this' or as the first argument
// (reported through vez_ArgError otherwise) and moves it out of the frame,
// so argument 0 is the first true argument. Stores the array variable (no
// reference; it stays held below the frame) in *self.
inline vez_ArrayData *vez_ArrayMethodBegin(vez_Context *C, const char *name, vez_Variable *self)
{
    // Called as a method on an array (the usual case): 'this' lies just
    // below the frame, and bringing it in only to take it out again would
    // leave the frame as it is.
    vez_CallFrame *f = C->lastFrame;
    if (f && (f->flags & (VEZ_FRAME_HAS_THIS | VEZ_FRAME_THIS_INSIDE)) == VEZ_FRAME_HAS_THIS &&
        vez_IsArrayVar(C->frameBase[-1])) {
        f->nativeName = name;
        *self = C->frameBase[-1];
        return vez_GetArrayData(self->u.o);
    }
    return vez_ArrayMethodBeginGeneral(C, name, self);
}
// Leaves only the array on the stack and returns it (1 result).
int vez_ArrayMethodReturnSelf(vez_Context *C, const vez_Variable *self);

int vez_ArrayFind(vez_Context *C);
int vez_ArrayRemove(vez_Context *C);
int vez_ArrayUnique(vez_Context *C);
int vez_ArraySort(vez_Context *C);
int vez_ArraySortCustom(vez_Context *C);
int vez_ArraySortMapped(vez_Context *C);
