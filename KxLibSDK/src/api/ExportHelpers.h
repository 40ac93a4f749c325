#ifndef KXLIB_EXPORTHELPERS_H
#define KXLIB_EXPORTHELPERS_H

#include <string>
#include <vector>

#include "api/ThreadLocalStorage.h"

namespace kxlib {

// Text slots of the calling thread's buffer set, one per text function.
enum ExportStringSlot
{
    SS_CONNECTION_PARAM = 0,
    SS_UNIQUE_ADDRESS = 1,
    SS_CONTROLLER_MODEL = 2,
    SS_CONTROLLER_VENDOR = 3,
    SS_SERIAL_NUMBER = 4,
    SS_FIRMWARE_VERSION = 5,
    SS_HARDWARE_VERSION = 6,
    SS_USER_DEFINED_NAME = 7,
    SS_FAULT_TEXT = 8,
    SS_STATUS_INFO_NAME = 9,
    SS_STATUS_INFO_VALUE = 10,
    SS_DESCRIPTION_FILE_NAME = 11,
    SS_SUPPORTED_CONTROLLERS = 12,
    SS_IP_ADDRESS = 13,
    SS_MAC_ADDRESS = 14,
    SS_API_VERSION = 15,
    SS_LIGHTHEAD_VENDOR = 16,
    SS_LIGHTHEAD_MODEL = 17,
    SS_LIGHTHEAD_SERIAL_NUMBER = 18,
    SS_LIGHTHEAD_SIGNATURE_ID = 19,
    SS_CIRCUIT_DESCRIPTION = 20,
    // FSBL and format version share one slot.
    SS_FSBL_FORMAT_VERSION = 21
};

enum ExportArraySlot
{
    DA_ALL_CONTROLLERS = 0,
    DA_CONTROLLERS = 1,
    IA_JOINED_CHANNELS = 0,
    BA_SIGNATURE_ID = 0,
    BA_SIGNATURE_PAGE = 1
};

// A text argument from the host; NULL counts as the empty text.
inline std::string TextArg(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

// Keep a text result in the calling thread's slot and hand out its pointer.
inline const char* TextResult(int slot, const std::string& value)
{
    std::string* buffer = s_threadLocalStorage.GetString(slot);
    *buffer = value;
    return buffer->c_str();
}

// Copy a list result into the calling thread's array and fill the host's two
// out-parameters; either may be NULL when the host does not want it.
template <typename A, typename V, typename T>
inline void ListResult(A* array, const std::vector<V>& values, T** elements, int* count)
{
    array->ImportFromVector(values);
    if (elements != nullptr)
        *elements = array->Ptr();
    if (count != nullptr)
        *count = array->Size();
}

} // namespace kxlib

#endif
