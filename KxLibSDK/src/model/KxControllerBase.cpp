#include "model/KxControllerBase.h"

#include "moc_KxControllerBase.cpp"
