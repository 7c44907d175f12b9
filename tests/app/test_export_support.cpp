// The URL recorder's meta-object is generated from test_export_support.h, which sits beside this file.
#include "test_export_support.h"
