// The span kernels built for the instruction set the whole program is built for (see
// gx_span_kernel.inc): the fallback on processors without the wider ones.

#include "platform/gx/gx_span_local.h"

#define GX_SPAN_NS span_base
#define GX_SPAN_PATH kPathBase
#include "platform/gx/gx_span_kernel.inc"
