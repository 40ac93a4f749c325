// Exported functions of the API object's interface.

#include "api/CallbackEventHandler.h"
#include "api/ExportHelpers.h"
#include "api/IKxLibAPI.h"
#include "kxlib.h"

using namespace kxlib;

namespace {

// The cast from void* neither checks nor adjusts the address. The handle must therefore have been
// made from an IKxLibAPI pointer: in CKxLibAPI that base follows QThread, so a handle taken from
// the derived pointer would point at the wrong part.
inline IKxLibAPI* Api(void* handle)
{
    return static_cast<IKxLibAPI*>(handle);
}

} // namespace

extern "C" {

// The returned std::string ends with this statement, so its own characters could not be handed
// out; the id passed along tells TextResult which text this is.
KXLIB_EXPORT const char* kxlib_IKxLibAPI_GetSupportedControllers(void* api)
{
    return TextResult(SS_SUPPORTED_CONTROLLERS, Api(api)->GetSupportedControllers());
}

KXLIB_EXPORT bool kxlib_IKxLibAPI_FindControllers(void* api, int connectionType, const char* models)
{
    return Api(api)->FindControllers(connectionType, TextArg(models));
}

KXLIB_EXPORT bool kxlib_IKxLibAPI_FindControllersOnIp(void* api, const char* models,
                                                      unsigned int firstIp, unsigned int lastIp)
{
    return Api(api)->FindControllersOnIp(TextArg(models), firstIp, lastIp);
}

// The conversion to void* starts from an IKxController pointer, the same type the controller
// exports cast back to.
KXLIB_EXPORT void* kxlib_IKxLibAPI_CreateDummyController(void* api, const char* model,
                                                         const char* unique)
{
    return Api(api)->CreateDummyController(TextArg(model), TextArg(unique));
}

// A C caller cannot take a vector, so the pointers go out through an array of the calling thread.
// Its id differs from the one used for filtered lists.
KXLIB_EXPORT void kxlib_IKxLibAPI_GetAllControllers(void* api, void*** controllers, int* count)
{
    ListResult(s_threadLocalStorage.GetDeviceArrayPtr(DA_ALL_CONTROLLERS),
               Api(api)->GetAllControllers(), controllers, count);
}

KXLIB_EXPORT void* kxlib_IKxLibAPI_GetControllerByUnique(void* api, const char* unique)
{
    return Api(api)->GetControllerByUnique(TextArg(unique));
}

// The filtered vector is a temporary that lives only until this statement ends, so the host must
// be given the thread's array and not the vector's own memory.
KXLIB_EXPORT void kxlib_IKxLibAPI_GetControllers(void* api, int connectionType,
                                                 const char* connectionParam, void*** controllers,
                                                 int* count)
{
    ListResult(s_threadLocalStorage.GetDeviceArrayPtr(DA_CONTROLLERS),
               Api(api)->GetControllers(connectionType, TextArg(connectionParam)), controllers,
               count);
}

KXLIB_EXPORT void kxlib_IKxLibAPI_SetOperationTimeout(void* api, double seconds)
{
    Api(api)->SetOperationTimeout(seconds);
}

KXLIB_EXPORT double kxlib_IKxLibAPI_GetOperationTimeout(void* api)
{
    return Api(api)->GetOperationTimeout();
}

// The API object expects an ICallbackEvent, not a C function, so the handler object stands between
// the two.
KXLIB_EXPORT bool kxlib_IKxLibAPI_RegisterCallback(void* api, kxlib_CallbackFunction callback)
{
    return s_callbackHandler.Register(Api(api), callback);
}

// One C callback serves the whole library: the registration state alone
// decides, the function given is not compared with the stored one.
KXLIB_EXPORT bool kxlib_IKxLibAPI_UnregisterCallback(void* api, kxlib_CallbackFunction)
{
    return s_callbackHandler.Unregister(Api(api));
}

KXLIB_EXPORT const char* kxlib_IKxLibAPI_IPAddressToString(void* api, unsigned int ip)
{
    return TextResult(SS_IP_ADDRESS, Api(api)->IPAddressToString(ip));
}

KXLIB_EXPORT unsigned int kxlib_IKxLibAPI_StringToIPAddress(void* api, const char* text)
{
    return Api(api)->StringToIPAddress(TextArg(text));
}

KXLIB_EXPORT const char* kxlib_IKxLibAPI_MACAddressToString(void* api, unsigned long long mac)
{
    return TextResult(SS_MAC_ADDRESS, Api(api)->MACAddressToString(mac));
}

KXLIB_EXPORT const char* kxlib_IKxLibAPI_GetAPIVersion(void* api)
{
    return TextResult(SS_API_VERSION, Api(api)->GetAPIVersion());
}

} // extern "C"
