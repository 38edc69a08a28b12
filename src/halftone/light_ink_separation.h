// Light-ink separation for the colour error diffusion; defined once for the
// library and the toolkit.
#pragma once

#include "internal/sontra52_light_inks.h"
