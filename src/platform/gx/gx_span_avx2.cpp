// The span kernels built for AVX2 (see gx_span_kernel.inc), without fused multiply-add: it
// would round differently from the general path.

#include "platform/gx/gx_span_local.h"

#define GX_SPAN_NS span_avx2
#define GX_SPAN_PATH kPathAvx2
#include "platform/gx/gx_span_kernel.inc"
