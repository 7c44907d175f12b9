#pragma once
// Header of ScaleFactorNumberField for Designer forms that promote a widget to it; the class is declared with the
// other number-filtering fields in NumberFields.h.
#include "NumberFields.h"
