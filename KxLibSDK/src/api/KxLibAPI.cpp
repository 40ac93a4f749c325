#include "api/KxLibAPI.h"

#include "moc_KxLibAPI.cpp"
