/*
 * Keeps a fixed table of property readers, one per object interface at most; vez_SetPropertyReader
 * adds, replaces or, given a null reader, removes the entry for an interface.
 */
#include "vezudozu/vm/vez_property_reader.h"

vez_PropertyReaderEntry vez_propertyReaders[VEZ_MAX_PROPERTY_READERS];
int vez_propertyReaderCount = 0;

bool vez_SetPropertyReader(const vez_ObjInterface *iface, vez_PropertyReader reader)
{
    for (int i = 0; i < vez_propertyReaderCount; ++i) {
        if (vez_propertyReaders[i].iface != iface)
            continue;
        if (reader) {
            vez_propertyReaders[i].reader = reader;
        } else {
            // Removal moves the last entry into the gap, so the table's order is not kept.
            vez_propertyReaders[i] = vez_propertyReaders[--vez_propertyReaderCount];
        }
        return true;
    }
    if (!reader)
        return true;
    if (vez_propertyReaderCount == VEZ_MAX_PROPERTY_READERS)
        return false;
    vez_propertyReaders[vez_propertyReaderCount++] = {iface, reader};
    return true;
}
