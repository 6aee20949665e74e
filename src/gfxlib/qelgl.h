// The graphics library's drawing interface for the game: render contexts, texture stages and the
// immediate drawers.
#pragma once

#include "gfxlib/drawarray.h"
#include "gfxlib/drawshared.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/singledraw.h"
#include "gfxlib/symbolpool.h"
#include "gfxlib/tevstage.h"
