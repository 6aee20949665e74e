// The span kernels built for SSE4.1 (see gx_span_kernel.inc).

#include "platform/gx/gx_span_local.h"

#define GX_SPAN_NS span_sse41
#define GX_SPAN_PATH kPathSse41
#include "platform/gx/gx_span_kernel.inc"
