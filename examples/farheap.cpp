// The allocation hooks the library asks of its application, over the far heap, for the examples.
#include "doscalls/doscalls.h"
#include "platform/rtl/alloc.h"

farptr MEMALLOC(int32_t siz) {
    return siz <= 0 ? farptr{0, 0} : farmalloc((unsigned long)siz);
}

void MEMFREE(farptr memory) {
    free(memory);
}
