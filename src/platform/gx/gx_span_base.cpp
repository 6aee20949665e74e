// The span kernels built for the baseline instruction set (what the whole program is built for) (see
// gx_span_kernel.inc).

#include "platform/gx/gx_span.h"

#define GX_SPAN_NS span_base
#include "platform/gx/gx_span_kernel.inc"
