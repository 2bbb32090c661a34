// GTIN-13 labels: the symbology plug-in of quarnel.
#pragma once

#include "frame/symbology.h"

const Symbology& gtin13Symbology();
