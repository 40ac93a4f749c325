#ifndef KXLIB_DRAVXIMAGE_H
#define KXLIB_DRAVXIMAGE_H

#include <QByteArray>

#include <array>
#include <cstdint>

namespace kxlib {

// Byte-for-byte mirror of the binary-family device memory, addresses 0 to
// 611. Every multi-byte value is little-endian and is read and written
// byte by byte at its fixed offset, so the layout never depends on the
// host's struct packing or byte order. Accessors ignore (setters) or
// answer 0 (getters) for an offset whose value would not fit the image.
class CDRAVxImage
{
public:
    static constexpr unsigned int kSize = 612;

    // Parameter block: read and written whole.
    static constexpr unsigned int kParamAddress = 0;
    static constexpr unsigned int kParamLength = 240;
    // Status block: only read.
    static constexpr unsigned int kStatusAddress = 512;
    static constexpr unsigned int kStatusLength = 100;
    // Trigger-active words, written on their own.
    static constexpr unsigned int kTriggerActiveAddress = 104;
    static constexpr unsigned int kTriggerActiveLength = 16;

    // The device has room for four of each output and input.
    static constexpr unsigned int kMaxItems = 4;

    // Parameter block offsets (index i adds 4 * i).
    static constexpr unsigned int kRunMode = 0;
    static constexpr unsigned int kFaultCode = 4;
    static constexpr unsigned int kSupplyVoltage = 8;
    static constexpr unsigned int kSupplyAutosense = 24;
    static constexpr unsigned int kChannelTrigger = 40;
    static constexpr unsigned int kChannelCurrent = 56;
    static constexpr unsigned int kTriggerEnabled = 72;
    static constexpr unsigned int kTriggerEdge = 88;
    static constexpr unsigned int kTriggerActive = 104;
    static constexpr unsigned int kDelayTime = 120;
    static constexpr unsigned int kOnTime = 136;
    static constexpr unsigned int kOffTime = 152;
    static constexpr unsigned int kDelayOutTime = 168;
    static constexpr unsigned int kOnOutTime = 184;
    static constexpr unsigned int kMaxInputPowerSetting = 200;
    static constexpr unsigned int kMaxTempSetting = 204;

    // Status block offsets.
    static constexpr unsigned int kInputVoltage = 512;
    static constexpr unsigned int kMaxInputPowerInForce = 516;
    static constexpr unsigned int kTemperature = 528;
    static constexpr unsigned int kSupplyOptimal = 532;
    static constexpr unsigned int kSupplyMeasure = 548;
    static constexpr unsigned int kLoadVoltage = 564;
    static constexpr unsigned int kLoadCurrent = 580;
    static constexpr unsigned int kEventCount = 596;

    static unsigned int At(unsigned int base, unsigned int index) { return base + 4 * index; }

    uint32_t U32(unsigned int address) const;
    int32_t I32(unsigned int address) const;
    float F32(unsigned int address) const;
    void SetU32(unsigned int address, uint32_t value);
    void SetI32(unsigned int address, int32_t value);
    void SetF32(unsigned int address, float value);

    // Copies data into the image at address; refused (false, nothing
    // copied) when any byte would fall outside the image.
    bool CopyIn(unsigned int address, const QByteArray& data);
    // length bytes from address; empty when the range leaves the image.
    QByteArray Slice(unsigned int address, unsigned int length) const;

    unsigned char Byte(unsigned int address) const
    {
        return address < kSize ? m_bytes[address] : 0;
    }
    const unsigned char* Data() const { return m_bytes.data(); }

    bool operator==(const CDRAVxImage& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const CDRAVxImage& other) const { return m_bytes != other.m_bytes; }

private:
    static bool Fits(unsigned int address, unsigned int length)
    {
        return address <= kSize && length <= kSize - address;
    }

    std::array<unsigned char, kSize> m_bytes{};
};

// Little-endian and big-endian helpers over raw bytes, shared by the image,
// the frames and the discovery record.
namespace bytes {
uint32_t LeU32(const unsigned char* p);
void PutLeU32(unsigned char* p, uint32_t value);
uint32_t BeU32(const unsigned char* p);
void PutBeU32(unsigned char* p, uint32_t value);
float LeF32(const unsigned char* p);
uint32_t F32Bits(float value);
} // namespace bytes

} // namespace kxlib

#endif
