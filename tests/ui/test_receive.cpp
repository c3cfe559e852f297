#include "DrivingSupport.h"
