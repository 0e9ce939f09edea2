#pragma once
// Where each input's CSV goes now lives beside the output file; this name stays for the
// conversions of byte sources that still include it.

#include "convert/output_naming.h"
