#include "veskresultreader.h"
