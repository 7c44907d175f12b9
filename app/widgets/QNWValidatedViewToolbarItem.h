#pragma once
// Header of QNWValidatedViewToolbarItem for code and forms that name it; the class is declared with its
// toolbar in QNWValidatedViewToolbar.h.
#include "QNWValidatedViewToolbar.h"
