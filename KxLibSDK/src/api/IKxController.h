/*
 * Abstract view of one controller: it joins connection handling, identity texts, power and
 * temperature limits, transactions, and access to the timing, output, lighthead and signature
 * parts. The API object hands out pointers of this type and passes one along with each event.
 * Transactions run one at a time per controller: CKxLibAPI starts one only while GetTransaction
 * returns TR_NONE.
 */
#ifndef KXLIB_IKXCONTROLLER_H
#define KXLIB_IKXCONTROLLER_H

#include <string>
#include <vector>

#include "IVirtual.h"
#include "api/IKxLighthead.h"
#include "api/IKxPhysOutput.h"
#include "api/IKxTiming.h"
#include "kxlib.h"
#include "signature/IKxSignatureBase.h"

namespace kxlib {

// CKxLibAPI deletes controllers through this type, so the virtual destructor has to come from
// IVirtual. A controller dropped by the presence check stays allocated until the worker cleans up.
class IKxController : public IVirtual
{
public:
    virtual bool IsDummy() const = 0;
    virtual bool IsConnectable() const = 0;
    virtual bool Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    // Used as bits: GetControllers in CKxLibAPI keeps a controller when this value ANDed with the
    // requested type is not zero, so type 2 passes filter 3 (2 & 3 = 2) but not filter 1.
    virtual int GetConnectionType() const = 0;
    virtual std::string GetConnectionParam(int index) const = 0;
    virtual bool ChangeConnectionParams(const std::vector<std::string>& params) = 0;
    virtual const std::string& GetUniqueAddress() const = 0;
    // The presence check joins model and serial number into its own string before it reads the
    // device again, then compares; a kept reference could show the new text on both sides.
    virtual const std::string& GetControllerModel() const = 0;
    virtual std::string GetControllerVendor() const = 0;
    virtual const std::string& GetSerialNumber() const = 0;
    virtual const std::string& GetFirmwareVersion() const = 0;
    virtual const std::string& GetFsblVersion() const = 0;
    virtual const std::string& GetFormatVersion() const = 0;
    virtual const std::string& GetHardwareVersion() const = 0;
    virtual const std::string& GetUserDefinedName() const = 0;
    virtual const std::string& GetFaultText() const = 0;
    virtual int GetFaultCode() const = 0;
    virtual double GetTemperature() const = 0;
    virtual double GetInputVoltage() const = 0;
    virtual double GetMaxInputPower() const = 0;
    virtual double GetInputPowerLimit() const = 0;
    virtual void SetMaxInputPower(double watts) = 0;
    virtual double GetMaxTemp() const = 0;
    virtual double GetTempLimit() const = 0;
    virtual void SetMaxTemp(double celsius) = 0;
    virtual int GetStatusInfoCount() const = 0;
    virtual const std::string& GetStatusInfoName(int index) const = 0;
    virtual const std::string& GetStatusInfoValue(int index) const = 0;
    virtual void ResetParamsToDefault() = 0;
    virtual _RunMode GetRunningMode() const = 0;
    virtual void SetRunningMode(_RunMode mode) = 0;
    virtual int GetAvailableRunningModes() const = 0;
    virtual IKxTiming* GetTiming() = 0;
    virtual const IKxTiming* GetTiming() const = 0;
    virtual IKxPhysOutput* GetPhysOutput() = 0;
    virtual const IKxPhysOutput* GetPhysOutput() const = 0;
    virtual bool IsLightheadAutoDetectable() const = 0;
    virtual bool LoadLightheadDefFromFile(const std::string& fileName) = 0;
    virtual int GetSignatureCount() const = 0;
    virtual IKxSignatureBase* GetSignature(int index) const = 0;
    virtual int GetLightheadCount() const = 0;
    virtual IKxLighthead* GetLighthead(int index) = 0;
    virtual const IKxLighthead* GetLighthead(int index) const = 0;
    virtual void CheckParams() = 0;
    // Bit mask of Transaction values; CKxLibAPI::BeginTransaction refuses a transaction whose bit
    // is missing here.
    virtual int GetAvailableTransactionTypes() const = 0;
    virtual bool BeginTransaction(Transaction transaction) = 0;
    virtual Transaction GetTransaction() const = 0;
    virtual bool IsTransactionDone() const = 0;
    // False does not always mean a timeout: CKxLibAPI::WaitForTransaction also returns it when no
    // transaction is under way.
    virtual bool WaitForTransaction() = 0;
    virtual void AbortTransaction() = 0;
    virtual bool SaveParamsToFile(const std::string& fileName) const = 0;
    virtual bool LoadParamsFromFile(const std::string& fileName) = 0;
    virtual bool SendSoftwareTrigger(int trigger) = 0;
    virtual std::string GetDescriptionFileName() const = 0;
    virtual void SetBuffersForRawSend(unsigned char* txData, int txSize, unsigned char* rxBuffer,
                                      int rxCapacity, unsigned char* expectedData,
                                      int expectedSize) = 0;
};

} // namespace kxlib

#endif
