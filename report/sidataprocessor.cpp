#include "sidataprocessor.h"
