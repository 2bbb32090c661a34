// Code 39 labels: the symbology plug-in of lintra.
#pragma once

#include "frame/symbology.h"

const Symbology& code39Symbology();
